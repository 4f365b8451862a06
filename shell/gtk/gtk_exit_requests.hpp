// Endings that come from outside the program (a logout, a shutdown, Ctrl+C in a terminal, another
// X client destroying a window) become exit requests, like Quit: the window-state file is saved.
#pragma once

#include "detail/app_state.hpp"

namespace shell::gtk {

class GtkBackend;

// Exit status after an exit request from signal N: 128 + N, as a shell reports a process that the
// signal ended, so that whoever sent it sees that it took effect; the state is saved first.
constexpr int exit_status_for_signal(int signal_number) { return 128 + signal_number; }

// SIGTERM, SIGINT and SIGHUP end the application through its exit request, from the main loop.
void watch_exit_signals(detail::AppState& app);

// Exit status when the connection to the display is lost (another client killed ours, or the
// X server went) or another client destroyed one of our windows: 1, as GTK itself ends then, yet
// only after the state is saved.
inline constexpr int kDisplayLostStatus = 1;

// A lost display connection, or a window of ours that another client destroyed (GTK learns of it
// as an X error it does not survive), becomes an exit request; the windows then answer from what
// they last knew, since nothing more can be asked of the X server.
void watch_display_connection(GtkBackend& backend);

}  // namespace shell::gtk
