// The permission authority: decides every native command that a page calls, from the catalogue
// of permissions and the application's resolved grant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access_table.hpp"
#include "shell/acl.hpp"
#include "shell/result.hpp"

namespace shell {

// Who is calling: the labels of the calling window and web view, the calling frame's URL and the
// URL of the top document of its page. Local content is told by its URL: the shell serves the
// embedded assets under app://localhost/. A local frame counts as local only inside a local top
// document: in another site's page it is refused everything.
struct CommandOrigin {
  std::string window_label;
  std::string webview_label;
  std::string url;
  std::string top_url;
};

// Decides on the access table alone; the catalogue is kept for those who list what exists.
// Read-only after construction, so calls from several threads need no lock of its own.
class PermissionAuthority {
 public:
  // Grants nothing.
  PermissionAuthority() = default;
  PermissionAuthority(acl::PermissionCatalogue catalogue, acl::AccessTable table)
      : catalogue_(std::move(catalogue)), table_(std::move(table)) {}

  const acl::PermissionCatalogue& catalogue() const { return catalogue_; }
  const acl::AccessTable& table() const { return table_; }

  // The entries under which the command (its key, "@window/is_focused") may run from there: never
  // empty, in table order. Otherwise the text the page's call fails with: "Command <key> not
  // allowed by ACL", or, for one of the application's own commands (a key without "@") from
  // local content while the application declares none, "Command <key> not found".
  Result<std::vector<const acl::GrantedCommand*>> check(std::string_view command_key,
                                                        const CommandOrigin& origin) const;

  // A page's call to the URL opener's open-URL command, against the opener module's scope: Ok
  // when no deny value's URL glob matches and an allow value's does, the value naming no
  // application and the call naming none (`application`). Otherwise "Not allowed to open url
  // <url>". The glob is matched against the URL text as the page passed it, unparsed.
  Status check_open_url(std::string_view url, std::optional<std::string_view> application) const;

 private:
  acl::PermissionCatalogue catalogue_;
  acl::AccessTable table_;
};

}  // namespace shell
