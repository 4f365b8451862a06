// Pages' native calls: the web-process module sends each with its calling frame's URL, and the
// window answers it through the command router.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "shell/authority.hpp"
#include "shell/callback.hpp"
#include "shell/window.hpp"

namespace shell::gtk {

class GtkWindowImpl;

// Points the context at the web-process module (in the program's private folder), and hands
// it what pages may ask about the grant.
void load_web_extension(WebKitWebContext* context, const PermissionAuthority& authority);
// Answers the calls that arrive from the window's web view.
void connect_bridge(GtkWindowImpl& window);
// Calls back one document of the view's page (Window::call_page); `on_gone` runs when the web
// process answers that the document no longer exists, or cannot answer for it.
void call_document(WebKitWebView* view, DocumentId document, std::int64_t callback,
                   const std::string& payload, Callback<void()> on_gone);

}  // namespace shell::gtk
