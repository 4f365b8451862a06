#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

class GtkBackend;

// Reports every download of the context to the handler of the window that started it.
void connect_downloads(GtkBackend& backend, WebKitWebContext* context);

// A response that the web view cannot show, or that the server marks as an attachment.
bool should_download(WebKitResponsePolicyDecision* decision);

}  // namespace shell::gtk
