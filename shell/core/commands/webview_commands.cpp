// Every window holds exactly one web view, which fills the window's content area below the menu
// bar and takes the window's label.
#include "commands/shell_commands.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "webview";

Result<json> all_webviews(const Invocation& call) {
  json views = json::array();
  for (const Window& window : call.app.windows()) {
    views.push_back({{"label", window.label()}, {"windowLabel", window.label()}});
  }
  return views;
}

// Relative to its window's content area, where it starts at the top left corner.
Result<json> position(const Invocation& call) {
  Result<Window> window = target_window(call);
  if (!window) return window.error();
  if (Status open = require_open(window.value()); !open) return open.error();
  return json{{"x", 0}, {"y", 0}};
}

Result<json> size(const Invocation& call) {
  Result<Window> window = target_window(call);
  if (!window) return window.error();
  Result<PhysicalSize> area = window.value().webview_size();
  if (!area) return area.error();
  return json{{"width", area.value().width}, {"height", area.value().height}};
}

Result<json> toggle_devtools(const Invocation& call) {
  Result<Window> window = target_window(call);
  if (!window) return window.error();
  if (Status done = window.value().toggle_devtools(); !done) return done.error();
  return json(nullptr);
}

}  // namespace

void register_webview_commands(CommandRouter& router) {
  router.add(key_of(kModule, names::kWebviewGetAllWebviews), all_webviews);
  router.add(key_of(kModule, names::kWebviewGetPosition), position);
  router.add(key_of(kModule, names::kWebviewGetSize), size);
  router.add(key_of(kModule, names::kWebviewInternalToggleDevtools), toggle_devtools);
}

}  // namespace shell::detail
