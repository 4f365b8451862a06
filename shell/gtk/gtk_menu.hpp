// Renders the menu model as a window's menu bar, with its accelerators.
#pragma once

#include <gtk/gtk.h>

#include "shell/menu.hpp"

namespace shell::gtk {

class GtkWindowImpl;

GtkWidget* build_menubar(GtkWindowImpl& window, const Menu& menu, GtkAccelGroup* accel_group);

}  // namespace shell::gtk
