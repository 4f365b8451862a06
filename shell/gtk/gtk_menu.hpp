// Renders the menu model as a window's menu bar, with its accelerators, or as a pop-up menu.
#pragma once

#include <gtk/gtk.h>

#include "shell/menu.hpp"

namespace shell::gtk {

class GtkWindowImpl;

GtkWidget* build_menubar(GtkWindowImpl& window, const Menu& menu, GtkAccelGroup* accel_group);
// A floating GtkMenu, without shortcuts: those belong to menu bars.
GtkWidget* build_popup_menu(GtkWindowImpl& window, const Menu& menu);

}  // namespace shell::gtk
