// Byte classes of https://url.spec.whatwg.org/#percent-encoded-bytes as one lookup table.
#pragma once

#include <cstdint>

#include "shell/url.hpp"

namespace shell::url::detail {

// Whether a byte of UTF-8 input is in the encode set. Every non-ASCII byte is in every set, so
// encoding a well-formed UTF-8 string byte by byte equals encoding it code point by code point.
bool in_encode_set(uint8_t byte, EncodeSet set);

// Appends "%XX" (upper-case hex) for one byte.
void append_percent_encoded(std::string& out, uint8_t byte);

// Appends one byte, percent-encoded when the set says so.
inline void append_encoded_byte(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<uint8_t>(c);
  if (in_encode_set(byte, set)) {
    append_percent_encoded(out, byte);
  } else {
    out.push_back(c);
  }
}

bool is_ascii_hex_digit(char c);

}  // namespace shell::url::detail
