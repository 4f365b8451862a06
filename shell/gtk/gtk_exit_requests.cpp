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

int on_display_lost(Display*) {
  // Xlib ends the process when this returns; a call to the X server made while the exit runs
  // comes back here, and returns.
  static bool handling = false;
  if (handling || !watched_backend) return 0;
  handling = true;
  watched_backend->set_display_lost();
  watched_backend->app().request_exit(kDisplayLostStatus);
  return 0;
}

}  // namespace

void watch_display_connection(GtkBackend& backend) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  watched_backend = &backend;
  XSetIOErrorHandler(on_display_lost);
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
