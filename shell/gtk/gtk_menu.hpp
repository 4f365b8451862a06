// Renders the menu model as GTK menus: a window's menu bar, with its accelerators, or a pop-up menu
// (a window's, or a tray icon's own). What a chosen item does is the caller's.
#pragma once

#include <gtk/gtk.h>

#include "shell/callback.hpp"
#include "shell/menu.hpp"

namespace shell::gtk {

// Hears the chosen item; it must outlive every menu built with it.
using MenuItemChosen = Callback<void(const MenuItem&)>;

GtkWidget* build_menubar(const Menu& menu, const MenuItemChosen& chosen,
                         GtkAccelGroup* accel_group);
// A floating GtkMenu, without shortcuts: those belong to menu bars.
GtkWidget* build_popup_menu(const Menu& menu, const MenuItemChosen& chosen);

}  // namespace shell::gtk
