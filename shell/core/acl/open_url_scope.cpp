#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "shell/authority.hpp"
#include "shell/commands.hpp"
#include "shell/glob.hpp"

namespace shell {
namespace {

constexpr std::string_view short_name_of(std::string_view module_name) {
  for (const commands::Module& module : commands::kModules) {
    if (module.name == module_name) return module.short_name;
  }
  return {};
}

// The URL opener's module, whose scope holds the URLs pages may have opened.
constexpr std::string_view kOpenerModule = short_name_of("opener");
static_assert(!kOpenerModule.empty());

// The URL glob of a scope value: a map with one text member under "url". A value with any other
// member (an application to open with, say) is not one this check understands, and reads as
// nothing, so it can neither allow a URL nor be mistaken for a narrower value.
std::optional<std::string_view> url_glob(const acl::ScopeValue& value) {
  const acl::ScopeValue::Map* members = value.as_map();
  if (members == nullptr || members->size() != 1) return std::nullopt;
  auto url = members->find(commands::kScopeUrlKey);
  if (url == members->end() || url->second.as_text() == nullptr) return std::nullopt;
  return std::string_view(*url->second.as_text());
}

// Compiled on each call: scopes are few and short, and an open-URL call is a user's click.
bool glob_matches(std::string_view pattern, std::string_view url) {
  const Result<Glob> glob = Glob::compile(pattern);
  return glob && glob->matches(url);
}

}  // namespace

Status PermissionAuthority::check_open_url(std::string_view url,
                                           std::optional<std::string_view> application) const {
  auto not_allowed = [&] { return make_error("Not allowed to open url " + std::string(url)); };

  auto scope = table_.module_scopes.find(kOpenerModule);
  if (scope == table_.module_scopes.end()) return not_allowed();

  // A deny value refuses by URL alone: naming an application does not get round it. One this
  // check cannot read refuses everything rather than nothing.
  for (const acl::ScopeValue& value : scope->second.deny) {
    const std::optional<std::string_view> pattern = url_glob(value);
    if (!pattern || glob_matches(*pattern, url)) return not_allowed();
  }
  // The allow values this check reads name no application, and such a value admits only calls
  // that name none either.
  if (application) return not_allowed();
  const auto& allow = scope->second.allow;
  const bool allowed = std::any_of(allow.begin(), allow.end(), [&](const acl::ScopeValue& value) {
    const std::optional<std::string_view> pattern = url_glob(value);
    return pattern && glob_matches(*pattern, url);
  });
  return allowed ? Status::success() : not_allowed();
}

}  // namespace shell
