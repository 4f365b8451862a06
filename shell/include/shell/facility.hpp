// Facilities extend the application: they are initialised when it is built, see every window
// created and every window event, may add scripts to every page, and see the exit event.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/result.hpp"
#include "shell/window.hpp"

namespace shell {

class AppHandle;

namespace window_event {
struct Resized {
  PhysicalSize size;
};
struct Moved {
  PhysicalPosition position;
};
struct CloseRequested {};
struct Destroyed {};
}  // namespace window_event

using WindowEvent = std::variant<window_event::Resized, window_event::Moved,
                                 window_event::CloseRequested, window_event::Destroyed>;

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;

  // While the application is built, before the event loop starts and before any window exists.
  virtual Status initialize(const AppHandle& app);
  // Right after a window is created, before the call that builds it returns.
  virtual void on_window_created(const AppHandle& app, const Window& window);
  virtual void on_window_event(const AppHandle& app, const Window& window, const WindowEvent& event);
  // When the application exits, before the process ends.
  virtual void on_exit(const AppHandle& app);
  // Document-start scripts this facility adds to every page (all frames).
  virtual std::vector<std::string> page_scripts() const;
};

}  // namespace shell
