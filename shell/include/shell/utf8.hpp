// UTF-8 text: validation, repair of invalid input as the Encoding Standard's decoder does it, and
// conversion to and from code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell::utf8 {

// True when `input` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
bool is_valid(std::string_view input);

// The Encoding Standard's UTF-8 decoder, re-encoded: each maximal invalid subsequence becomes
// U+FFFD (https://encoding.spec.whatwg.org/#utf-8-decoder).
std::string repair(std::string_view input);

// Decodes well-formed UTF-8 (as repair() yields) into code points.
std::u32string decode(std::string_view valid);
// Decodes any bytes, invalid sequences becoming U+FFFD.
std::u32string decode_lossy(std::string_view bytes);

void append(std::string& out, char32_t code_point);
std::string encode(std::u32string_view code_points);

// How many UTF-16 code units the text takes (what a JavaScript string's length counts), or
// nothing when it is not well-formed UTF-8.
std::optional<std::size_t> utf16_length(std::string_view input);
// Whether `converted` is the whole of a JavaScript string `length` code units long. A string with
// a lone surrogate is not well-formed UTF-16 and has no UTF-8 form: its conversion stops short at
// the surrogate, and what is left says something else than the page wrote.
bool converts_whole(std::string_view converted, double length);

}  // namespace shell::utf8
