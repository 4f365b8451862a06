// The start-up thread that builds the application context.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "shell/assets.hpp"
#include "shell/context.hpp"
#include "ziru/context.hpp"

namespace ziru_desktop {

inline constexpr std::size_t kStartupStackSize = 8 * 1024 * 1024;  // 8 MiB: 8,388,608 bytes
// Linux limits thread names to 15 bytes.
inline constexpr char kStartupThreadName[] = "gen-ctx-create";

struct ThreadSpawnFailed {
  std::string description;  // the system error's diagnostic description
};
struct ContextCreationAborted {};

using StartupOutcome = std::variant<shell::AppContext, ThreadSpawnFailed, ContextCreationAborted>;

using ContextBuilder = shell::AppContext (*)(shell::AssetTable);

// Moves `assets` into a new thread with a stack of `stack_size` bytes, builds the context there
// with `build` and hands it back through the join. Whatever `build` throws ends the thread
// abnormally, after the thread's own report on standard error.
StartupOutcome build_context_on_startup_thread(shell::AssetTable assets, std::size_t stack_size,
                                               ContextBuilder build = ziru::build_context);

// The context of a thread that ended well; any other outcome stops the process with its fatal
// line and status 101.
shell::AppContext context_or_stop(StartupOutcome outcome);

// Writes `message` and a line break to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace ziru_desktop
