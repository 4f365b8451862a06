#include "gtk_exit_requests.hpp"

#include <glib-unix.h>
#include <signal.h>

#include "gtk_backend.hpp"

// Last: Xlib defines macros (Status, Bool) that would rename the shell's own types.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace shell::gtk {
namespace {

struct ExitSignal {
  int number;
  GSourceFunc handler;
};

template <int N>
gboolean on_signal(gpointer app) {
  static_cast<detail::AppState*>(app)->request_exit(exit_status_for_signal(N));
  return G_SOURCE_CONTINUE;
}

GtkBackend* watched_backend = nullptr;
XErrorHandler gdk_error_handler = nullptr;

// Saves and ends. Runs inside an Xlib handler, which may make no request of the X server: the
// windows answer from what they last knew.
void exit_without_display() {
  static bool exiting = false;
  if (exiting || !watched_backend) return;
  exiting = true;
  watched_backend->set_display_lost();
  watched_backend->app().request_exit(kDisplayLostStatus);
}

int on_display_lost(Display*) {
  // Xlib ends the process when this returns.
  exit_without_display();
  return 0;
}

int on_x_error(Display* display, XErrorEvent* error) {
  // A request about one of our own windows that no longer exists: another client destroyed it.
  // (GDK forgets a window it destroys itself, so this never matches one of those.)
  const bool ours_gone =
      (error->error_code == BadWindow || error->error_code == BadDrawable) &&
      gdk_x11_window_lookup_for_display(gdk_x11_lookup_xdisplay(display), error->resourceid);
  if (ours_gone) exit_without_display();
  return gdk_error_handler ? gdk_error_handler(display, error) : 0;
}

}  // namespace

void watch_display_connection(GtkBackend& backend) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  watched_backend = &backend;
  XSetIOErrorHandler(on_display_lost);
  // GDK's own handler stays in charge of every other error, and of the errors it traps.
  gdk_error_handler = XSetErrorHandler(on_x_error);
}

void watch_exit_signals(detail::AppState& app) {
  // g_unix_signal_add turns the signal into a main-loop event: the exit runs where a menu's Quit
  // runs, never inside a signal handler.
  for (const ExitSignal& signal : {ExitSignal{SIGTERM, on_signal<SIGTERM>},
                                   ExitSignal{SIGINT, on_signal<SIGINT>},
                                   ExitSignal{SIGHUP, on_signal<SIGHUP>}}) {
    g_unix_signal_add(signal.number, signal.handler, &app);
  }
}

}  // namespace shell::gtk
