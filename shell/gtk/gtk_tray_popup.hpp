// A tray icon's menu opened by the program itself, for hosts that ask the icon to show it rather
// than showing the exported menu themselves.
#pragma once

#include <gtk/gtk.h>

#include "shell/callback.hpp"
#include "shell/menu.hpp"
#include "shell/window.hpp"

namespace shell::gtk {

using MenuItemChosen = Callback<void(const MenuItem&)>;

// A pop-up menu of `menu`; `chosen` hears the chosen item and must outlive the menu.
GtkWidget* build_tray_popup(const Menu& menu, const MenuItemChosen& chosen);

// Opens `popup` at `position` (physical pixels on the desktop).
void show_tray_popup(GtkWidget* popup, PhysicalPosition position);

}  // namespace shell::gtk
