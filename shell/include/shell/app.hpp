// The application: its builder, the handle that callbacks hold, and run().
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/callback.hpp"
#include "shell/command_router.hpp"
#include "shell/context.hpp"
#include "shell/facility.hpp"
#include "shell/menu.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace shell {

namespace detail {
class AppState;
}

// A handle to the running application. Copies ("clones") refer to the same application.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppState> state);

  const AppContext& context() const;

  std::optional<Window> get_window(std::string_view label) const;
  // Every open window, in the order they were created.
  std::vector<Window> windows() const;

  const std::optional<Menu>& menu() const;
  // Makes `menu` the menu bar of every window, present and future; returns the menu it replaces.
  Result<std::optional<Menu>> set_menu(Menu menu) const;

  // The facility of type F registered on the builder, or nullptr.
  template <class F>
  F* facility() const {
    for (Facility* f : facilities()) {
      if (auto* typed = dynamic_cast<F*>(f)) return typed;
    }
    return nullptr;
  }
  std::vector<Facility*> facilities() const;

  // The native commands pages may call; facilities add theirs while they are initialised.
  CommandRouter& commands() const;

  // Asks the application to end: the exit event reaches the facilities, then the process ends.
  void exit(int status) const;

 private:
  friend struct detail::Handles;
  std::shared_ptr<detail::AppState> state_;
};

using SetupHook = Callback<Status(const AppHandle&)>;
using MenuEventHandler = Callback<void(const AppHandle&, MenuEvent)>;

class AppBuilder {
 public:
  AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;
  ~AppBuilder();

  // Facilities are initialised in the order registered.
  AppBuilder& facility(std::unique_ptr<Facility> facility);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_menu_event(MenuEventHandler handler);
  // A host the first page will come from: the backend starts on the connection to it (the web
  // engine's network process, the name's address) while the rest of the application is built.
  AppBuilder& preconnect(std::string host);

  std::vector<std::unique_ptr<Facility>>& registered_facilities() { return facilities_; }
  SetupHook& setup_hook() { return setup_; }
  std::vector<MenuEventHandler>& menu_event_handlers() { return menu_handlers_; }
  std::vector<std::string>& preconnect_hosts() { return preconnect_hosts_; }

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupHook setup_;
  std::vector<MenuEventHandler> menu_handlers_;
  std::vector<std::string> preconnect_hosts_;
};

// Builds the application from the builder and the context, then runs the event loop on the
// calling thread until the process ends. Returns only when building fails before the loop starts.
// A failing setup hook is fatal: "Failed to setup app: error encountered during setup hook: ..."
// on standard error and exit status 101.
Status run(AppBuilder builder, AppContext context);

}  // namespace shell
