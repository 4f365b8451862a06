#include "gtk_tray_popup.hpp"

namespace shell::gtk {

void show_tray_popup(GtkWidget* popup, PhysicalPosition position) {
  gtk_widget_show_all(popup);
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
