#include "shell/authority.hpp"

#include <string>

namespace shell {

Status PermissionAuthority::check(std::string_view command_key, const CommandOrigin&) const {
  // No grant is loaded yet: every page command is refused.
  return make_error(std::string(command_key) + " not allowed. Command not found");
}

}  // namespace shell
