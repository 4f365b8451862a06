// What stands behind the public handles, for the shell's own code: the application's state behind
// an AppHandle, the backend's window behind a Window. The program sees only the handles.
#pragma once

#include <memory>

#include "shell/app.hpp"
#include "shell/window.hpp"

namespace shell::detail {

class AppState;
class WindowImpl;

struct Handles {
  static const std::shared_ptr<AppState>& state(const AppHandle& app) { return app.state_; }
  static WindowImpl& impl(const Window& window) { return *window.impl_; }
};

inline const std::shared_ptr<AppState>& state_of(const AppHandle& app) {
  return Handles::state(app);
}
inline WindowImpl& impl_of(const Window& window) {
  return Handles::impl(window);
}

}  // namespace shell::detail
