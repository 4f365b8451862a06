#include <cstdio>
#include <cstdlib>

#include "commands/shell_commands.hpp"
#include "shell/commands.hpp"

namespace shell::detail {

std::string key_of(std::string_view module_short_name, std::string_view command_name) {
  const commands::Module* module = commands::find_module_by_short_name(module_short_name);
  if (module == nullptr || commands::find_command(*module, command_name) == nullptr) {
    // A handler under a key that no page can reach is a programming error, found at start-up.
    std::fprintf(stderr, "no command %.*s/%.*s in the command table\n",
                 static_cast<int>(module_short_name.size()), module_short_name.data(),
                 static_cast<int>(command_name.size()), command_name.data());
    std::abort();
  }
  return commands::command_key(*module, command_name);
}

}  // namespace shell::detail
