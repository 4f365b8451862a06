// The application's own pages: the embedded assets served under app://localhost/.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/assets.hpp"

namespace shell::gtk {

// Registers the "app" scheme on the context, as a secure and CORS-enabled one so that pages served
// from it count as a secure origin and can load their module scripts, and as a display-isolated
// one so that only its own pages can show it. `assets` (which may be null:
// then every request is answered 404) must outlive the context.
void serve_local_content(WebKitWebContext* context, const AssetTable* assets);

}  // namespace shell::gtk
