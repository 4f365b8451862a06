// UTF-8 handling shared by the URL code: the parser works on bytes, and only host parsing needs
// code points (for IDNA). Invalid input is repaired once, up front, so nothing downstream sees it.
#pragma once

#include <string>
#include <string_view>

namespace shell::url::detail {

// True when `input` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view input);

// The Encoding Standard's UTF-8 decoder, re-encoded: each maximal invalid subsequence becomes
// U+FFFD (https://encoding.spec.whatwg.org/#utf-8-decoder).
std::string repair_utf8(std::string_view input);

// Decodes well-formed UTF-8 (as repair_utf8 yields) into code points.
std::u32string decode_utf8(std::string_view valid);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace shell::url::detail
