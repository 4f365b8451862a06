// The icon every window shows unless it sets one of its own.
#pragma once

#include "shell/context.hpp"

namespace shell::gtk {

// Sets the context's default window icon, if it has one, as GTK's default for all windows.
void set_default_window_icon(const AppContext& context);

}  // namespace shell::gtk
