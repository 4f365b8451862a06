#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "window";

// The window a call is about: the one its "label" names, or else the calling window.
Result<Window> target(const Invocation& call) {
  auto label = call.args.find("label");
  if (label == call.args.end() || label->is_null()) return call.window;
  if (!label->is_string()) return make_error("invalid args `label`: expected a string");
  if (std::optional<Window> window = call.app.get_window(label->get<std::string>())) return *window;
  return make_error("window not found");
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
  std::optional<std::int64_t> count;
  auto given = call.args.find("count");
  if (given != call.args.end() && !given->is_null()) {
    if (!given->is_number_integer()) return make_error("invalid args `count`: expected an integer");
    if (given->get<std::int64_t>() < 0) return make_error("invalid args `count`: negative");
    if (given->get<std::int64_t>() > 0) count = given->get<std::int64_t>();
  }
  if (Status status = call.app.state()->backend().set_badge_count(call.app.context(), count);
      !status) {
    return status.error();
  }
  return json(nullptr);
}

}  // namespace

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
}

}  // namespace shell::detail
