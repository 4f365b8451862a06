// Code points for the URL Pattern algorithms, which the standard states over code points while
// our strings are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "shell/utf8.hpp"

namespace shell::urlpattern {


// ECMAScript IdentifierStart / IdentifierPart (https://tc39.es/ecma262/#prod-IdentifierStart).
bool is_identifier_start(char32_t c);
bool is_identifier_part(char32_t c);

}  // namespace shell::urlpattern
