// The application's grant of native commands to its pages, resolved into the access table that
// the shell's permission authority decides on.
#pragma once

#include <string_view>

#include "shell/access_table.hpp"
#include "shell/result.hpp"

namespace ziru {

// The service's pages (https on `service_domain` and on every subdomain of it) and the
// application's own content may call, in the main window and in every child window, the default
// commands of the shell's nine modules, the dock badge count, and the notification and URL
// opener facilities' default commands; the opener may open mailto, tel, http and https URLs for
// them. Built from the command table (shell/commands.hpp); fails only when one of its window
// globs or origin patterns does not compile, with that parser's message.
shell::Result<shell::acl::AccessTable> build_access_table(std::string_view service_domain);

}  // namespace ziru
