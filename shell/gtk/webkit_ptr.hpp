// RAII owners for the web engine's reference-counted boxed types (its GObjects take GObjectPtr).
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace shell::gtk {

struct WebKitUserScriptUnref {
  void operator()(WebKitUserScript* script) const {
    if (script) webkit_user_script_unref(script);
  }
};
using WebKitUserScriptPtr = std::unique_ptr<WebKitUserScript, WebKitUserScriptUnref>;

}  // namespace shell::gtk
