// Punycode (https://www.rfc-editor.org/rfc/rfc3492) for IDNA labels. libidn2 keeps its own
// encoder private, and labels that libidn2's IDNA2008 rules reject but UTS #46 accepts still
// need encoding, so the algorithm lives here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::url::detail {

// Encodes a label's code points; the result lacks the "xn--" prefix.
std::optional<std::string> punycode_encode(std::u32string_view input);
// Decodes the part after "xn--" (ASCII); failure on malformed input or overflow.
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace shell::url::detail
