#include "commands/shell_commands.hpp"

#include "detail/app_state.hpp"

namespace shell::detail {

void register_shell_commands(AppState& app) {
  register_app_commands(app.commands());
  register_window_commands(app.commands());
  register_webview_commands(app.commands());
  register_path_commands(app.commands());
  register_event_commands(app.commands());
  register_image_commands(app.commands());
  register_resource_commands(app.commands());
  register_menu_commands(app.commands());
  register_tray_commands(app.commands());
}

}  // namespace shell::detail
