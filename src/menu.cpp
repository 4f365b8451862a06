#include "shell/opener.hpp"
#include "ziru/desktop.hpp"

namespace ziru_desktop {

shell::Result<shell::Menu> build_menu(const shell::AppHandle& app) {
  shell::Result<shell::Menu> menu = shell::Menu::default_menu(app);
  if (!menu) return menu.error();
  return add_navigate_menu(std::move(menu).value());
}

shell::Result<shell::Menu> add_navigate_menu(shell::Menu menu) {
  using shell::MenuItem;
  std::vector<shell::MenuEntry> items;
  items.emplace_back(MenuItem::with_id("back", "Back", true, "CmdOrCtrl+["));
  items.emplace_back(MenuItem::with_id("forward", "Forward", true, "CmdOrCtrl+]"));
  items.emplace_back(shell::Separator{});
  items.emplace_back(MenuItem::with_id("reload", "Reload", true, "CmdOrCtrl+R"));
  items.emplace_back(MenuItem::with_id("home", "Home", true, "CmdOrCtrl+Shift+H"));
  items.emplace_back(shell::Separator{});
  items.emplace_back(
      MenuItem::with_id("browser", "Open This Page in Browser", true, "CmdOrCtrl+Shift+O"));
  shell::Submenu navigate = shell::Submenu::with_items("Navigate", true, std::move(items));

  // Before the last two menus (Window and Help).
  const std::size_t count = menu.items().size();
  const std::size_t position = count < 2 ? 0 : count - 2;
  if (shell::Status status = menu.insert(std::move(navigate), position); !status) {
    return status.error();
  }
  return menu;
}

void run_js(const shell::AppHandle& app, std::string_view script) {
  std::optional<shell::Window> target;
  for (const shell::Window& window : app.windows()) {
    shell::Result<bool> focused = window.is_focused();
    if (focused.ok() && focused.value()) {
      target = window;
      break;
    }
  }
  if (!target) target = app.get_window("main");
  if (target) (void)target->eval(script);
}

void handle_menu_event(const shell::AppHandle& app, shell::MenuEvent event) {
  const std::string& id = event.id;
  if (id == "back") {
    run_js(app, "history.back()");
  } else if (id == "forward") {
    run_js(app, "history.forward()");
  } else if (id == "reload") {
    run_js(app, "location.reload()");
  } else if (id == "home") {
    std::string script = "location.href = '";
    script.append(HOME_URL).append("'");
    run_js(app, script);
  } else if (id == "browser") {
    // Always the main window's page, whichever window has the focus.
    std::optional<shell::Window> main_window = app.get_window("main");
    if (!main_window) return;
    shell::Result<shell::url::Url> current = main_window->url();
    if (!current) return;
    if (const auto* opener = app.facility<shell::Opener>()) {
      (void)opener->open_url(current->href());
    }
  }
}

}  // namespace ziru_desktop
