// https://url.spec.whatwg.org/#percent-encoded-bytes
#include "url/percent_encoding.hpp"

#include <array>
#include <string_view>

#include "shell/utf8.hpp"

namespace shell::url::detail {
namespace {

// Each set is a superset of the one before it (except fragment and special-query, which branch off
// C0 control and query), so every byte records the bit of each set it belongs to.
constexpr uint8_t bit(EncodeSet set) {
  return static_cast<uint8_t>(1u << static_cast<int>(set));
}

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> table{};
  auto add = [&table](std::string_view chars, uint8_t bits) {
    for (char c : chars) table[static_cast<uint8_t>(c)] |= bits;
  };
  const uint8_t all = 0xFF;
  // https://url.spec.whatwg.org/#c0-control-percent-encode-set
  for (int b = 0; b < 0x20; ++b) table[b] = all;
  for (int b = 0x7F; b < 0x100; ++b) table[b] = all;
  // https://url.spec.whatwg.org/#fragment-percent-encode-set
  add(" \"<>`", bit(EncodeSet::Fragment));
  // https://url.spec.whatwg.org/#query-percent-encode-set and the sets built on it.
  const uint8_t query_and_up = bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) |
                               bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) |
                               bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  add(" \"#<>", query_and_up);
  // https://url.spec.whatwg.org/#special-query-percent-encode-set
  add("'", bit(EncodeSet::SpecialQuery));
  // https://url.spec.whatwg.org/#path-percent-encode-set
  const uint8_t path_and_up = bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) |
                              bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  add("?^`{}", path_and_up);
  // https://url.spec.whatwg.org/#userinfo-percent-encode-set
  const uint8_t userinfo_and_up =
      bit(EncodeSet::Userinfo) | bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  add("/:;=@[\\]^|", userinfo_and_up);
  // https://url.spec.whatwg.org/#component-percent-encode-set
  add("$%&+,", bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded));
  // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
  add("!'()~", bit(EncodeSet::FormUrlencoded));
  return table;
}

constexpr std::array<uint8_t, 256> kTable = make_table();
constexpr char kHex[] = "0123456789ABCDEF";

uint8_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return static_cast<uint8_t>(c - 'A' + 10);
}

}  // namespace

bool in_encode_set(uint8_t byte, EncodeSet set) {
  return (kTable[byte] & bit(set)) != 0;
}

void append_percent_encoded(std::string& out, uint8_t byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace shell::url::detail

namespace shell::url {

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding (UTF-8 only)
void utf8_percent_encode_into(std::string& out, std::string_view input, EncodeSet set,
                              bool space_as_plus) {
  std::string repaired;
  if (!utf8::is_valid(input)) {
    repaired = utf8::repair(input);
    input = repaired;
  }
  out.reserve(out.size() + input.size());
  for (char c : input) {
    if (space_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      detail::append_encoded_byte(out, c, set);
    }
  }
}

std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  utf8_percent_encode_into(out, input, set, space_as_plus);
  return out;
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '%' && i + 2 < input.size() && detail::is_ascii_hex_digit(input[i + 1]) &&
        detail::is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(detail::hex_value(input[i + 1]) << 4 |
                                      detail::hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace shell::url
