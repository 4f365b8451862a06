// The page-side scripts, with their command keys filled in from the command table when the
// program is built (tools/page_scripts.cpp from shell/js/).
#pragma once

#include <span>
#include <string_view>

namespace shell::js {

// The scripts that give pages the global API object, in the order they must run: the core API
// that defines the object, then the notification, URL-opener and window-state namespaces that
// attach to it (and do nothing without it).
std::span<const std::string_view> page_api_scripts();

// The URL opener's link-click script: sends qualifying link clicks to the system's default handler.
std::string_view opener_link_script();

}  // namespace shell::js
