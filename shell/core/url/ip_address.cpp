#include "url/ip_address.hpp"

#include <vector>

namespace shell::url::detail {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits on '.', keeping empty items, into a fixed buffer: more than five parts can never be an
// address, and the caller only needs to know that.
struct Parts {
  std::array<std::string_view, 5> items;
  size_t count = 0;
  bool too_many = false;
};

Parts split_on_dots(std::string_view input) {
  Parts parts;
  size_t start = 0;
  while (true) {
    const size_t dot = input.find('.', start);
    const std::string_view item =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (parts.count == parts.items.size()) {
      parts.too_many = true;
      return parts;
    }
    parts.items[parts.count++] = item;
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// https://url.spec.whatwg.org/#ipv4-number-parser
// Values above 2^32 are clamped: any of them already fails the caller's range checks.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2-4. Pick the radix from the prefix.
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 5. If input is the empty string, then return (0, true).
  if (input.empty()) return 0;
  // 6-7. Every code point must be a digit of the radix.
  uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > (uint64_t{1} << 32)) value = (uint64_t{1} << 32) + 1;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string, drop it (unless it is the only one).
  if (input.empty()) return false;
  if (input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;
  }
  // 3. Let last be the last item in parts.
  const size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string, remove it (if there is more than one).
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  const Parts parts = split_on_dots(input);
  // 3. If parts's size is greater than 4, then return failure.
  if (parts.too_many || parts.count > 4) return std::nullopt;
  // 4-5. Parse each part as an IPv4 number.
  std::array<uint64_t, 4> numbers{};
  for (size_t i = 0; i < parts.count; ++i) {
    const auto number = parse_ipv4_number(parts.items[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  // 6-7. Only the last number may exceed 255.
  for (size_t i = 0; i + 1 < parts.count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size), fail.
  const uint64_t last = numbers[parts.count - 1];
  if (last >= (uint64_t{1} << (8 * (5 - parts.count)))) return std::nullopt;
  // 9-11. Combine.
  uint64_t ipv4 = last;
  for (size_t i = 0; i + 1 < parts.count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ipv4);
}

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
  // 1-4. address (all zero), pieceIndex, compress, pointer.
  std::array<uint16_t, 8> address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  auto at = [&](size_t index) -> int {
    return index < input.size() ? static_cast<unsigned char>(input[index]) : -1;
  };
  // 5. If c is U+003A (:), then: remaining must start with ':'.
  if (c() == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (c() != -1) {
    // 6.1. If pieceIndex is 8, then return failure.
    if (piece_index == 8) return std::nullopt;
    // 6.2. If c is U+003A (:), then:
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3-6.4. Read up to four hex digits.
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && c() != -1 && hex_digit_value(static_cast<char>(c())) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_digit_value(static_cast<char>(c())));
      ++pointer;
      ++length;
    }
    // 6.5. If c is U+002E (.), then: an embedded IPv4 address.
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      size_t numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (c() == -1 || !is_digit(static_cast<char>(c()))) return std::nullopt;
        while (c() != -1 && is_digit(static_cast<char>(c()))) {
          const unsigned number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // 6.6. Otherwise, if c is U+003A (:):
    if (c() == ':') {
      ++pointer;
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      // 6.7. Otherwise, if c is not the EOF code point, return failure.
      return std::nullopt;
    }
    // 6.8-6.9.
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  // 7. If compress is non-null, then move the pieces after it to the end.
  if (compress) {
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if compress is null and pieceIndex is not 8, return failure.
    return std::nullopt;
  }
  return address;
}

void serialize_ipv4(std::string& out, uint32_t address) {
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out.push_back('.');
  }
}

void serialize_ipv6(std::string& out, const std::array<uint16_t, 8>& address) {
  // 2. Let compress be the index of the first longest run (of length two or more) of zero pieces.
  std::optional<size_t> compress;
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  // 3-4. Serialize each piece, skipping the compressed run.
  bool ignore0 = false;
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
}

}  // namespace shell::url::detail
