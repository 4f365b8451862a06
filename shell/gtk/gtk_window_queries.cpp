// The window's capability, frame and theme queries, its maximize toggle and its developer tools.
#include <cmath>

#include "gtk_window.hpp"

namespace shell::gtk {

namespace {

PhysicalSize physical(int width, int height, double scale) {
  return {static_cast<std::uint32_t>(std::lround(std::max(0, width) * scale)),
          static_cast<std::uint32_t>(std::lround(std::max(0, height) * scale))};
}

}  // namespace

GdkWindow* GtkWindowImpl::gdk_window() const {
  return gtk_widget_get_window(GTK_WIDGET(window_));
}

Result<PhysicalPosition> GtkWindowImpl::inner_position_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  GdkWindow* gdk = gdk_window();
  // Before it is realised the window has no frame, and its content sits where the window does.
  if (!gdk) return outer_position_impl();
  gint x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  const double s = scale();
  return PhysicalPosition{static_cast<std::int32_t>(std::lround(x * s)),
                          static_cast<std::int32_t>(std::lround(y * s))};
}

Result<PhysicalSize> GtkWindowImpl::outer_size_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  GdkWindow* gdk = gdk_window();
  if (!gdk) return inner_size_impl();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return physical(frame.width, frame.height, scale());
}

// Nothing in the program puts a window above the others; the window manager may, and reports it.
Result<bool> GtkWindowImpl::is_always_on_top_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return (state_ & GDK_WINDOW_STATE_ABOVE) != 0;
}

Result<bool> GtkWindowImpl::is_closable_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return static_cast<bool>(gtk_window_get_deletable(window_));
}

Result<bool> GtkWindowImpl::is_enabled_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(window_)));
}

// GTK offers maximizing to exactly the windows that can be resized.
Result<bool> GtkWindowImpl::is_maximizable_impl() const {
  return is_resizable_impl();
}

// GTK has no switch for it: every window can be minimized.
Result<bool> GtkWindowImpl::is_minimizable_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return true;
}

Result<std::string> GtkWindowImpl::theme_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
  gboolean prefer_dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  return std::string(prefer_dark ? "dark" : "light");
}

Result<PhysicalSize> GtkWindowImpl::webview_size_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  GtkWidget* view = GTK_WIDGET(web_view_);
  return physical(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                  scale());
}

Status GtkWindowImpl::unmaximize_impl() {
  if (Status ok = check_widgets(); !ok) return ok;
  gtk_window_unmaximize(window_);
  return {};
}

Status GtkWindowImpl::toggle_devtools_impl() {
  if (Status ok = check_widgets(); !ok) return ok;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(web_view_);
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
    return {};
  }
  // The inspector's context-menu entry appears only once a page has asked for the tools.
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_web_inspector_show(inspector);
  return {};
}

}  // namespace shell::gtk
