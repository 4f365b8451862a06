#include "shell/authority.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "acl/page_origin.hpp"
#include "shell/commands.hpp"

namespace shell {
namespace {

using acl::origin_matches;
using acl::PageOrigin;

// The calling page as the entries see it. Local content framed by a page of another site (should
// WebKit ever load it there) would otherwise pass for the program's own page: it goes as a page
// without a URL, which no entry matches.
PageOrigin page_origin(const CommandOrigin& origin) {
  const PageOrigin page = acl::page_origin(origin.url);
  if (page.local && !acl::page_origin(origin.top_url).local) {
    return {false, urlpattern::Input{std::string()}};
  }
  return page;
}

bool any_matches(const std::vector<Glob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(),
                     [&](const Glob& glob) { return glob.matches(label); });
}

Error refused(std::string_view command_key) {
  return make_error("Command " + std::string(command_key) + " not allowed by ACL");
}

}  // namespace

Result<std::vector<const acl::GrantedCommand*>> PermissionAuthority::check(
    std::string_view command_key, const CommandOrigin& origin) const {
  const PageOrigin page = page_origin(origin);

  // The application's own commands (no module prefix) from its own content go straight to its
  // handler while it declares no permissions for them; it has none, so they are not found.
  const bool own_command = !command_key.starts_with(commands::kKeyPrefix);
  if (own_command && page.local && !table_.has_own_manifest) {
    return make_error("Command " + std::string(command_key) + " not found");
  }

  // A denial binds by origin alone, whatever the window.
  if (auto denied = table_.denied.find(command_key); denied != table_.denied.end()) {
    const auto& entries = denied->second;
    if (std::any_of(entries.begin(), entries.end(), [&](const acl::GrantedCommand& entry) {
          return origin_matches(entry.origin, page);
        })) {
      return refused(command_key);
    }
  }

  auto allowed = table_.allowed.find(command_key);
  if (allowed == table_.allowed.end()) return refused(command_key);

  std::vector<const acl::GrantedCommand*> matching;
  for (const acl::GrantedCommand& entry : allowed->second) {
    if (!origin_matches(entry.origin, page)) continue;
    if (any_matches(entry.webview_globs, origin.webview_label) ||
        any_matches(entry.window_globs, origin.window_label)) {
      matching.push_back(&entry);
    }
  }
  if (matching.empty()) return refused(command_key);
  return matching;
}

}  // namespace shell
