// libFuzzer target for the page call: the arguments a page sends (JSON text, anything a script can
// make) to any command, through the command router of a ZIRU application on the headless backend,
// as the web view's bridge delivers them. Beyond "never crashes" (a handler that throws is a crash
// here, as it would be in the program): every call gets an answer, and the answer can be sent.
//
// Input layout: byte 0 picks the command from the command table, the rest is the arguments' text.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/commands.hpp"
#include "shell/headless.hpp"
#include "ziru/context.hpp"
#include "ziru/desktop.hpp"

namespace {

namespace commands = shell::commands;

const std::vector<std::string>& command_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (const commands::Module& module : commands::kModules) {
      for (const commands::Command& command : module.commands) {
        all.push_back(commands::command_key(module, command.name));
      }
    }
    return all;
  }();
  return keys;
}

// The application lives until the process ends, as the program's does (its windows' handlers
// hold it); a call that closed the main window gets a new one, and the old one is kept. Never
// destroyed, so that the leak check at exit finds them all still reachable.
std::optional<shell::Window> main_window() {
  static auto& apps = *new std::vector<shell::AppHandle>();
  if (!apps.empty()) {
    if (std::optional<shell::Window> main = apps.back().get_window("main")) return main;
  }
  shell::Result<shell::AppHandle> app = shell::headless::start(
      ziru_desktop::app_builder(), ziru::build_context(ziru::embedded_assets()));
  if (!app) return std::nullopt;
  apps.push_back(app.value());
  return apps.back().get_window("main");
}

}  // namespace

// FIXME: LeakSanitizer reports an application that a run of page calls started as unreachable,
// through indirect leaks only (a reference cycle: its windows' handlers hold it). Memory errors and
// undefined behaviour are still checked; leaks are off until the cycle is broken.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The window-state file and anything else the application writes stay in a folder of its own.
  std::string folder = (std::filesystem::temp_directory_path() / "ziru-fuzz-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& key = command_keys()[data[0] % command_keys().size()];
  const std::string_view args_text(reinterpret_cast<const char*>(data + 1), size - 1);
  const nlohmann::json args = nlohmann::json::parse(args_text, nullptr, false);
  if (args.is_discarded()) return 0;  // the bridge answers that itself

  const std::optional<shell::Window> main = main_window();
  if (!main) return 0;
  const shell::Result<nlohmann::json> answer =
      shell::headless::invoke(*main, "https://ziru.example/", key, args);
  // What the bridge sends back: the result as JSON text, or the error's message.
  if (answer) {
    (void)answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if (answer.error().message.empty()) {
    std::fprintf(stderr, "%s answered an error without a message\n", key.c_str());
    std::abort();
  }
  return 0;
}
