// Where a pop-up asked to be: WebKit hands the shell the position of a pop-up request only as a
// rectangle, in which a coordinate the page left out cannot be told from one it gave.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// A document-start script for every frame: window.open passes a position on only when the page
// gives both coordinates, so that a lone left or top never reaches the rectangle.
void add_popup_position_script(WebKitUserContentManager* content);

}  // namespace shell::gtk
