// The permission catalogue of the shell's native commands, as this application carries it.
#pragma once

#include "shell/acl.hpp"

namespace ziru {

// Every module of the command table with its default set and its permissions. Built from
// constants in code; reads nothing and cannot fail.
shell::acl::PermissionCatalogue build_permission_catalogue();

}  // namespace ziru
