// Pages' native calls: the web-process module sends each with its calling frame's URL, and the
// window answers it through the command router.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

class GtkWindowImpl;

// Points the context at the web-process module, which is built next to the program.
void load_web_extension(WebKitWebContext* context);
// Answers the calls that arrive from the window's web view.
void connect_bridge(GtkWindowImpl& window);

}  // namespace shell::gtk
