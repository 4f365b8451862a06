#include "gtk_tray_popup.hpp"

#include <memory>
#include <variant>

namespace shell::gtk {
namespace {

struct ItemTarget {
  const MenuItemChosen* chosen;
  MenuItem item;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  (*target->chosen)(target->item);
}

void free_target(gpointer data, GClosure*) {
  std::unique_ptr<ItemTarget>(static_cast<ItemTarget*>(data));
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
          const MenuItemChosen& chosen) {
  for (const MenuEntry& entry : entries) {
    if (std::holds_alternative<Separator>(entry)) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
    } else if (const auto* item = std::get_if<MenuItem>(&entry)) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item->label.c_str());
      gtk_widget_set_sensitive(widget, item->enabled);
      // Owned by the signal connection: freed with the item.
      auto target = std::make_unique<ItemTarget>(ItemTarget{&chosen, *item});
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), target.release(),
                            free_target, static_cast<GConnectFlags>(0));
      gtk_menu_shell_append(shell, widget);
    } else if (const auto* submenu = std::get_if<Submenu>(&entry)) {
      GtkWidget* widget = gtk_menu_item_new_with_label(submenu->label.c_str());
      gtk_widget_set_sensitive(widget, submenu->enabled);
      GtkWidget* menu = gtk_menu_new();
      fill(GTK_MENU_SHELL(menu), submenu->items, chosen);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
      gtk_menu_shell_append(shell, widget);
    }
  }
}

}  // namespace

GtkWidget* build_tray_popup(const Menu& menu, const MenuItemChosen& chosen) {
  GtkWidget* popup = gtk_menu_new();
  fill(GTK_MENU_SHELL(popup), menu.items(), chosen);
  gtk_widget_show_all(popup);
  return popup;
}

void show_tray_popup(GtkWidget* popup, PhysicalPosition position) {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* root = gdk_get_default_root_window();
  if (!pointer || !root) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, position.x, position.y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  // The host's click happened in its own process; GTK still wants an event of ours to place the
  // menu and take the pointer, so one is made up where the host says the click was.
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(root));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = event->button.x_root = static_cast<double>(position.x) / scale;
  event->button.y = event->button.y_root = static_cast<double>(position.y) / scale;
  event->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(event, pointer);
  GdkRectangle at{position.x / scale, position.y / scale, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         event);
  gdk_event_free(event);
}

}  // namespace shell::gtk
