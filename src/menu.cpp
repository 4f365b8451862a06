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

namespace {

// The window a navigation command acts on: the focused one, else the main window.
std::optional<shell::Window> command_target(const shell::AppHandle& app) {
  for (const shell::Window& window : app.windows()) {
    shell::Result<bool> focused = window.is_focused();
    if (focused.ok() && focused.value()) return window;
  }
  return app.get_window("main");
}

}  // namespace

void run_js(const shell::AppHandle& app, std::string_view script) {
  if (std::optional<shell::Window> target = command_target(app)) (void)target->eval(script);
}

void handle_menu_event(const shell::AppHandle& app, shell::MenuEvent event) {
  const std::string& id = event.id;
  if (id == "back") {
    run_js(app, "history.back()");
  } else if (id == "forward") {
    run_js(app, "history.forward()");
  } else if (id == "reload" || id == "home") {
    // The page's own script while the page can run it; a page whose process ended or hangs, or
    // whose load failed, is loaded again natively, so that the way back never depends on it.
    std::optional<shell::Window> target = command_target(app);
    if (!target) return;
    if (id == "reload") {
      (void)target->eval_or("location.reload()", [](const shell::Window& window) {
        (void)window.reload();
      });
    } else {
      std::string script = "location.href = '";
      script.append(HOME_URL).append("'");
      (void)target->eval_or(script, [](const shell::Window& window) {
        if (std::optional<shell::url::Url> home = shell::url::parse(HOME_URL)) {
          (void)window.load_url(*home);
        }
      });
    }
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
