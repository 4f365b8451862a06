#include "acl/page_origin.hpp"

#include <optional>
#include <string>
#include <variant>

#include "shell/url.hpp"

namespace shell::acl {
namespace {

// Where the shell serves the application's embedded content.
constexpr std::string_view kLocalScheme = "app";
constexpr std::string_view kLocalHost = "localhost";

}  // namespace

PageOrigin page_origin(std::string_view url) {
  const std::optional<url::Url> parsed = url::parse(url);
  const bool local = parsed && parsed->scheme == kLocalScheme && parsed->has_host() &&
                     parsed->hostname() == kLocalHost;
  return {local, urlpattern::Input{std::string(url)}};
}

bool origin_matches(const GrantOrigin& origin, const PageOrigin& page) {
  if (std::holds_alternative<LocalOrigin>(origin)) return page.local;
  if (page.local) return false;
  // A URL the pattern cannot even read (no URL at all) is no match.
  const Result<bool> matched = std::get<RemoteOrigin>(origin).pattern.test(page.url);
  return matched && *matched;
}

}  // namespace shell::acl
