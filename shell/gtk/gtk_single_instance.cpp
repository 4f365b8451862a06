// One instance per user: the application claims its identifier on the session bus. A later launch
// finds the name taken, asks the running instance to present itself and ends, before it reads or
// writes anything of the user's (window-state file, web data).
#include <cstdio>

#include "gtk_backend.hpp"
// Last: Xlib defines a macro named Status, which the shell's headers use as a type name.
#include <gdk/gdkx.h>

namespace shell::gtk {
namespace {

// The running instance, asked by a later launch: its first open window (the main window while
// that is open) comes to the front.
void on_activate(GApplication*, gpointer self) {
  std::vector<Window> windows = static_cast<GtkBackend*>(self)->app().windows();
  if (!windows.empty()) (void)windows.front().set_focus();
}

// GDK took the launch's startup-notification id out of the environment when it opened the
// display; the running instance gets it with the request to present itself, so that the desktop
// lets it take the focus and ends this launch's busy cursor.
void pass_on_startup_id() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  const char* id = gdk_x11_display_get_startup_notification_id(display);
  if (id && *id) g_setenv("DESKTOP_STARTUP_ID", id, TRUE);
}

}  // namespace

bool GtkBackend::claim_single_instance(const std::string& identifier) {
  // A name the bus cannot carry (a domain label starting with a digit, say) makes every launch a
  // lone instance.
  if (!g_application_id_is_valid(identifier.c_str())) return true;
  application_.reset(gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  GErrorPtr error;
  // Without a session bus this succeeds as a lone instance.
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, error_out(error))) {
    std::fprintf(stderr, "warning: running as a lone instance: %s\n", error->message);
    return true;
  }
  GApplication* application = G_APPLICATION(application_.get());
  if (!g_application_get_is_remote(application)) return true;
  pass_on_startup_id();
  g_application_activate(application);
  // The request is sent without waiting for an answer; it must have left before the process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    if (!g_dbus_connection_flush_sync(bus, nullptr, error_out(error))) {
      std::fprintf(stderr, "warning: the running instance may not have been asked to show: %s\n",
                   error->message);
    }
  }
  return false;
}

}  // namespace shell::gtk
