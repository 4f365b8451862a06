// Code points for the URL Pattern algorithms, which the standard states over code points while
// our strings are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace shell::urlpattern {

// Decodes UTF-8; a malformed sequence becomes U+FFFD, as a USVString conversion would make it.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

// ECMAScript IdentifierStart / IdentifierPart (https://tc39.es/ecma262/#prod-IdentifierStart).
bool is_identifier_start(char32_t c);
bool is_identifier_part(char32_t c);

}  // namespace shell::urlpattern
