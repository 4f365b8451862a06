// A tray icon's menu opened by the program itself, for hosts that ask the icon to show it rather
// than showing the exported menu themselves.
#pragma once

#include <gtk/gtk.h>

#include "shell/window.hpp"

namespace shell::gtk {

// Shows `popup` (from build_popup_menu) at `position` (physical pixels on the desktop).
void show_tray_popup(GtkWidget* popup, PhysicalPosition position);

}  // namespace shell::gtk
