// The application's shared state behind every AppHandle.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "detail/backend.hpp"
#include "detail/page_menu.hpp"
#include "detail/resource_table.hpp"
#include "detail/window_impl.hpp"
#include "shell/app.hpp"
#include "shell/command_router.hpp"

namespace shell::detail {

class PageMenus;

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  AppState(AppContext context, AppBuilder builder, std::unique_ptr<Backend> backend);

  AppHandle handle() { return AppHandle(shared_from_this()); }
  const AppContext& context() const { return context_; }
  Backend& backend() { return *backend_; }
  const std::vector<std::unique_ptr<Facility>>& facilities() const { return facilities_; }
  const std::vector<std::string>& preconnect_hosts() const { return preconnect_hosts_; }

  // Building the application: backend, facilities, default menu.
  Status build();
  // Once, when the event loop is ready. An error is returned for the caller to treat as fatal.
  Status run_setup();
  // Called by the backend when its event loop is ready: runs the setup hook, and ends the process
  // with status 101 when it fails.
  void on_loop_ready();

  Result<Window> create_window(WindowSettings settings);
  std::optional<Window> find_window(std::string_view label) const;
  std::vector<Window> windows() const;

  const std::optional<Menu>& menu() const { return menu_; }
  CommandRouter& commands() { return commands_; }
  // What pages hold by id: images, menus, tray icons.
  ResourceTable& resources() { return resources_; }
  // The menus and items that pages build.
  const std::shared_ptr<PageMenus>& page_menus() const { return page_menus_; }
  // The program's own menu as the application menu; a page's menu installed before is let go.
  Result<std::optional<Menu>> set_menu(Menu menu);
  // A page's menu as the application menu, installed again after each change to it. Returns the
  // page menu it replaces, nullptr when the menu it replaces was the program's.
  Result<std::shared_ptr<PageMenuSource>> set_page_menu(std::shared_ptr<PageMenuSource> menu);

  // Calls from the backend, on the main thread.
  void on_window_event(const std::shared_ptr<WindowImpl>& window, const WindowEvent& event);
  // The window is gone; when it was the last one, the application exits with status 0.
  void on_window_destroyed(const std::shared_ptr<WindowImpl>& window);
  // A menu item was activated: a page's item reaches the page that made it, an item of the
  // program's menu the program's menu-event handlers; never both, whatever the ids.
  void on_menu_item(const MenuItem& item);
  // An item of the program's own menu, by id, was activated.
  void on_menu_event(const std::string& id);
  // The exit request: the facilities see the exit event, then the process ends.
  void request_exit(int status);

 private:
  std::vector<InitScript> scripts_for(const WindowSettings& settings) const;
  Result<std::optional<Menu>> replace_menu(Menu menu);
  // Stops following the page menu shown as the application menu, and returns it.
  std::shared_ptr<PageMenuSource> release_page_menu();

  AppContext context_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupHook setup_;
  std::vector<MenuEventHandler> menu_handlers_;
  std::vector<std::string> preconnect_hosts_;
  std::unique_ptr<Backend> backend_;
  CommandRouter commands_;
  ResourceTable resources_;
  std::shared_ptr<PageMenus> page_menus_;

  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<WindowImpl>> windows_;
  std::optional<Menu> menu_;
  std::shared_ptr<PageMenuSource> page_menu_;
  std::uint64_t page_menu_listener_ = 0;
  bool exiting_ = false;
};

}  // namespace shell::detail
