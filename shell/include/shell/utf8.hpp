// UTF-8 text: validation, repair of invalid input as the Encoding Standard's decoder does it, and
// conversion to and from code points.
#pragma once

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

}  // namespace shell::utf8
