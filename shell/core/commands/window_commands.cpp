#include <cmath>

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "window";

Result<Window> target(const Invocation& call) {
  return target_window(call);
}

json to_json(bool value) {
  return value;
}
json to_json(double value) {
  return value;
}
json to_json(const std::string& value) {
  return value;
}
json to_json(const PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}
json to_json(const PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

json to_json(const MonitorRect& monitor, double scale) {
  const json position = {{"x", monitor.x}, {"y", monitor.y}};
  const json size = {{"width", monitor.width}, {"height", monitor.height}};
  // The window system reports no names, and no panels smaller than the whole monitor.
  return {{"name", nullptr},
          {"position", position},
          {"size", size},
          {"workArea", {{"position", position}, {"size", size}}},
          {"scaleFactor", scale}};
}

bool contains(const MonitorRect& monitor, std::int64_t x, std::int64_t y) {
  return x >= monitor.x && y >= monitor.y &&
         x < static_cast<std::int64_t>(monitor.x) + monitor.width &&
         y < static_cast<std::int64_t>(monitor.y) + monitor.height;
}

template <class T>
void add_query(CommandRouter& router, std::string_view command,
               Result<T> (Window::*query)() const) {
  router.add(key_of(kModule, command), [query](const Invocation& call) -> Result<json> {
    Result<Window> window = target(call);
    if (!window) return window.error();
    Result<T> answer = (window.value().*query)();
    if (!answer) return answer.error();
    return to_json(answer.value());
  });
}

// "count": a positive integer to show, or null or 0 to take the badge away.
Result<json> set_badge_count(const Invocation& call) {
  Result<std::uint64_t> given = CommandArgs(call.args).value_or<arg::WholeNumber>("count", 0);
  if (!given) return given.error();
  std::optional<std::int64_t> count;
  if (given.value() > 0) count = static_cast<std::int64_t>(given.value());
  if (Status status =
          detail::state_of(call.app)->backend().set_badge_count(call.app.context(), count);
      !status) {
    return status.error();
  }
  return json(nullptr);
}

// The monitors with the scale factor every one of them is reported with.
struct Monitors {
  std::vector<MonitorRect> rects;
  double scale = 1.0;
};
Result<Monitors> monitors_of(const Window& window) {
  Result<std::vector<MonitorRect>> rects = window.available_monitors();
  if (!rects) return rects.error();
  Result<double> scale = window.scale_factor();
  if (!scale) return scale.error();
  return Monitors{std::move(rects.value()), scale.value()};
}

json monitor_at(const Monitors& monitors, std::int64_t x, std::int64_t y) {
  for (const MonitorRect& monitor : monitors.rects) {
    if (contains(monitor, x, y)) return to_json(monitor, monitors.scale);
  }
  return nullptr;
}

Result<json> available_monitors(const Invocation& call) {
  Result<Window> window = target(call);
  if (!window) return window.error();
  Result<Monitors> monitors = monitors_of(window.value());
  if (!monitors) return monitors.error();
  json list = json::array();
  for (const MonitorRect& monitor : monitors.value().rects) {
    list.push_back(to_json(monitor, monitors.value().scale));
  }
  return list;
}

// The system lists its primary monitor first.
Result<json> primary_monitor(const Invocation& call) {
  Result<Window> window = target(call);
  if (!window) return window.error();
  Result<Monitors> monitors = monitors_of(window.value());
  if (!monitors) return monitors.error();
  if (monitors.value().rects.empty()) return json(nullptr);
  return to_json(monitors.value().rects.front(), monitors.value().scale);
}

// The monitor that holds the window's centre; a window off every monitor is on the primary one.
Result<json> current_monitor(const Invocation& call) {
  Result<Window> window = target(call);
  if (!window) return window.error();
  Result<Monitors> monitors = monitors_of(window.value());
  if (!monitors) return monitors.error();
  Result<PhysicalPosition> position = window.value().outer_position();
  if (!position) return position.error();
  Result<PhysicalSize> size = window.value().outer_size();
  if (!size) return size.error();
  const std::int64_t centre_x = std::int64_t{position.value().x} + size.value().width / 2;
  const std::int64_t centre_y = std::int64_t{position.value().y} + size.value().height / 2;
  json found = monitor_at(monitors.value(), centre_x, centre_y);
  if (found.is_null() && !monitors.value().rects.empty()) {
    found = to_json(monitors.value().rects.front(), monitors.value().scale);
  }
  return found;
}

Result<json> monitor_from_point(const Invocation& call) {
  Result<Window> window = target(call);
  if (!window) return window.error();
  const CommandArgs args(call.args);
  Result<double> x = args.required<arg::Number>("x");
  if (!x) return x.error();
  Result<double> y = args.required<arg::Number>("y");
  if (!y) return y.error();
  Result<Monitors> monitors = monitors_of(window.value());
  if (!monitors) return monitors.error();
  return monitor_at(monitors.value(), static_cast<std::int64_t>(std::floor(x.value())),
                    static_cast<std::int64_t>(std::floor(y.value())));
}

Result<json> all_windows(const Invocation& call) {
  json labels = json::array();
  for (const Window& window : call.app.windows()) labels.push_back(window.label());
  return labels;
}

Result<json> cursor_position(const Invocation& call) {
  Result<PhysicalPosition> position = detail::state_of(call.app)->backend().cursor_position();
  if (!position) return position.error();
  return to_json(position.value());
}

Result<json> toggle_maximize(const Invocation& call) {
  Result<Window> window = target(call);
  if (!window) return window.error();
  Result<bool> maximized = window.value().is_maximized();
  if (!maximized) return maximized.error();
  Status done = maximized.value() ? window.value().unmaximize() : window.value().maximize();
  if (!done) return done.error();
  return json(nullptr);
}

}  // namespace

Result<Window> target_window(const Invocation& call) {
  Result<std::optional<std::string>> label = CommandArgs(call.args).optional<arg::Text>("label");
  if (!label) return label.error();
  if (!label.value()) return call.window;
  if (std::optional<Window> window = call.app.get_window(*label.value())) return *window;
  return make_error("window not found");
}

Status require_open(const Window& window) {
  if (window.is_open()) return {};
  return make_error("the window \"" + window.label() + "\" is closed");
}

void register_window_commands(CommandRouter& router) {
  add_query(router, names::kWindowIsFocused, &Window::is_focused);
  add_query(router, names::kWindowIsMaximized, &Window::is_maximized);
  add_query(router, names::kWindowIsMinimized, &Window::is_minimized);
  add_query(router, names::kWindowIsVisible, &Window::is_visible);
  add_query(router, names::kWindowIsDecorated, &Window::is_decorated);
  add_query(router, names::kWindowIsFullscreen, &Window::is_fullscreen);
  add_query(router, names::kWindowIsResizable, &Window::is_resizable);
  add_query(router, names::kWindowGetInnerSize, &Window::inner_size);
  add_query(router, names::kWindowGetOuterPosition, &Window::outer_position);
  add_query(router, names::kWindowGetScaleFactor, &Window::scale_factor);
  add_query(router, names::kWindowGetTitle, &Window::title);
  router.add(key_of(kModule, names::kWindowSetBadgeCount), set_badge_count);
  add_query(router, names::kWindowGetInnerPosition, &Window::inner_position);
  add_query(router, names::kWindowGetOuterSize, &Window::outer_size);
  add_query(router, names::kWindowIsAlwaysOnTop, &Window::is_always_on_top);
  add_query(router, names::kWindowIsClosable, &Window::is_closable);
  add_query(router, names::kWindowIsEnabled, &Window::is_enabled);
  add_query(router, names::kWindowIsMaximizable, &Window::is_maximizable);
  add_query(router, names::kWindowIsMinimizable, &Window::is_minimizable);
  add_query(router, names::kWindowGetTheme, &Window::theme);
  router.add(key_of(kModule, names::kWindowGetAllWindows), all_windows);
  router.add(key_of(kModule, names::kWindowGetAvailableMonitors), available_monitors);
  router.add(key_of(kModule, names::kWindowGetCurrentMonitor), current_monitor);
  router.add(key_of(kModule, names::kWindowGetPrimaryMonitor), primary_monitor);
  router.add(key_of(kModule, names::kWindowGetMonitorAtPoint), monitor_from_point);
  router.add(key_of(kModule, names::kWindowGetCursorPosition), cursor_position);
  router.add(key_of(kModule, names::kWindowInternalToggleMaximize), toggle_maximize);
  // The activity and the scene a window belongs to exist on other platforms only.
  for (std::string_view mobile_only :
       {names::kWindowGetActivityName, names::kWindowGetSceneIdentifier}) {
    router.add(key_of(kModule, mobile_only),
               [](const Invocation&) -> Result<json> { return json(nullptr); });
  }
}

}  // namespace shell::detail
