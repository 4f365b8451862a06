// The permission authority: decides every native command that a page calls, from the catalogue
// of permissions and the application's resolved grant.
#pragma once

#include <string>
#include <string_view>

#include "shell/acl.hpp"
#include "shell/result.hpp"

namespace shell {

// Who is calling: the window's label and the calling frame's URL (or local content).
struct CommandOrigin {
  std::string window_label;
  std::string url;
  bool local = false;
};

class PermissionAuthority {
 public:
  PermissionAuthority() = default;
  explicit PermissionAuthority(acl::PermissionCatalogue catalogue)
      : catalogue_(std::move(catalogue)) {}

  const acl::PermissionCatalogue& catalogue() const { return catalogue_; }

  // Ok when the command (its key, "@window/is_focused") may be called from there; otherwise
  // the refusal text.
  Status check(std::string_view command_key, const CommandOrigin& origin) const;

 private:
  acl::PermissionCatalogue catalogue_;
};

}  // namespace shell
