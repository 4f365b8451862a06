#include "shell/utf8.hpp"

#include <cstdint>

namespace shell::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at input[i], or 0 when the bytes there are not one.
// The bounds follow https://encoding.spec.whatwg.org/#utf-8-decoder; on failure `consumed`
// is how many bytes the decoder eats before emitting U+FFFD (at least one).
size_t sequence_at(std::string_view input, size_t i, size_t& consumed) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(input[k]); };
  const uint8_t lead = byte(i);
  consumed = 1;
  if (lead < 0x80) return 1;
  size_t needed = 0;
  uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= needed; ++k) {
    if (i + k >= input.size()) return 0;
    const uint8_t b = byte(i + k);
    if (b < lower || b > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    consumed = k + 1;
  }
  return needed + 1;
}

}  // namespace

bool is_valid(std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    // OPTIMIZATION: URLs are nearly always ASCII.
    if (static_cast<uint8_t>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t consumed = 0;
    const size_t length = sequence_at(input, i, consumed);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string repair(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  size_t i = 0;
  while (i < input.size()) {
    size_t consumed = 0;
    const size_t length = sequence_at(input, i, consumed);
    if (length == 0) {
      out += kReplacement;
      i += consumed;
    } else {
      out.append(input.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::u32string decode(std::string_view valid) {
  std::u32string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<uint8_t>(valid[i]);
    char32_t cp = 0;
    size_t length = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if (lead < 0xE0) {
      cp = lead & 0x1F;
      length = 2;
    } else if (lead < 0xF0) {
      cp = lead & 0x0F;
      length = 3;
    } else {
      cp = lead & 0x07;
      length = 4;
    }
    for (size_t k = 1; k < length && i + k < valid.size(); ++k) {
      cp = (cp << 6) | (static_cast<uint8_t>(valid[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u32string decode_lossy(std::string_view bytes) {
  return is_valid(bytes) ? decode(bytes) : decode(repair(bytes));
}

std::string encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append(out, c);
  return out;
}

std::optional<std::size_t> utf16_length(std::string_view input) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < input.size()) {
    size_t consumed = 0;
    const size_t length = sequence_at(input, i, consumed);
    if (length == 0) return std::nullopt;
    // Four bytes hold a code point above U+FFFF, which UTF-16 writes as a surrogate pair.
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

bool converts_whole(std::string_view converted, double length) {
  const std::optional<std::size_t> units = utf16_length(converted);
  return units && static_cast<double>(*units) == length;
}

}  // namespace shell::utf8
