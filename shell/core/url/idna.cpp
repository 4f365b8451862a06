// https://url.spec.whatwg.org/#idna
//
// UTS #46 ToASCII as the URL Standard sets it: non-transitional, CheckHyphens off, CheckBidi and
// CheckJoiners on, UseSTD3ASCIIRules off (unless strict), VerifyDnsLength off (unless strict).
//
// libidn2 does the mapping, normalisation, CONTEXTJ and Bidi rules, but it also applies IDNA2008
// rules that UTS #46 relaxes: it rejects symbols that UTS #46 leaves valid ("☕.example"), hyphens
// at the start or end of a label, and over-long labels. NOTE: for those errors only, the affected
// labels are redone here label by label: mapped with GLib (NFKC and lower-casing, which is what the
// UTS #46 mapping amounts to for these code points), checked for the code point classes UTS #46
// never allows, and Punycode-encoded by our own encoder. That path does not re-check the Bidi
// rule, so it refuses right-to-left labels (see the expected failures of url_wpt_test).
// Before any of this, the input is brought up to the current UTS #46 tables where libidn2 2.3.3's
// are older (apply_table_updates).
#include <glib.h>
#include <idn2.h>

#include <memory>
#include <vector>

#include "glib/glib_ptr.hpp"
#include "shell/url.hpp"
#include "shell/utf8.hpp"
#include "url/code_points.hpp"
#include "url/punycode.hpp"

namespace shell::url {
namespace {

using glib::GCharPtr;

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};
using Idn2String = std::unique_ptr<char, Idn2Free>;

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

void ascii_lowercase_into(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size());
  for (char c : s) out.push_back(ascii_lower(c));
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool has_ace_label(std::string_view domain) {
  size_t start = 0;
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) dot = domain.size();
    if (starts_with_ace_prefix(domain.substr(start, dot - start))) return true;
    start = dot + 1;
  }
  return false;
}

// The libidn2 errors that come from IDNA2008 rules UTS #46 does not have, as the URL Standard
// configures it.
bool is_idna2008_only_error(int rc) {
  return rc == IDN2_DISALLOWED || rc == IDN2_HYPHEN_STARTEND || rc == IDN2_2HYPHEN ||
         rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_UNASSIGNED ||
         rc == IDN2_PUNYCODE_BIG_OUTPUT || rc == IDN2_ALABEL_ROUNDTRIP_FAILED ||
         rc == IDN2_PUNYCODE_BAD_INPUT;  // its decoder wants letters, digits and hyphens only
}

int idn2_lookup(const std::string& input, std::string& out) {
  uint8_t* raw = nullptr;
  const int rc =
      idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()), &raw, IDN2_NONTRANSITIONAL);
  Idn2String owned(reinterpret_cast<char*>(raw));
  if (rc == IDN2_OK) out.assign(owned.get());
  return rc;
}

// A code point UTS #46 would never leave in a label, whatever its Unicode version: controls,
// format characters (joiners included; libidn2 already ruled on those it allows), unassigned
// and private-use code points, separators, U+FFFC and U+FFFD (the replacement characters, symbols
// that UTS #46 disallows), and label separators the mapping left behind.
bool is_never_valid(gunichar c) {
  if (c == 0xFFFC || c == 0xFFFD || c == '.') return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_SPACE_SEPARATOR:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// Code points of the right-to-left scripts (bidi classes R and AL, and the Arabic digits), by
// block; combining marks there are NSM, which the Bidi rule allows after any start.
bool is_right_to_left(gunichar c) {
  if (g_unichar_ismark(c)) return false;
  if (c >= 0x06F0 && c <= 0x06F9) return false;  // Extended Arabic-Indic digits are EN
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
      (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
      (c >= 0x1E800 && c <= 0x1EFFF)) {
    return true;
  }
  return false;
}

// Maps one label the way UTS #46 does for the code points that reach this path, or nullopt when a
// code point can never be valid.
std::optional<std::u32string> map_label(std::string_view label) {
  const std::string text(label);
  GCharPtr nfkc(g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_NFKC));
  if (!nfkc) return std::nullopt;
  GCharPtr lower(g_utf8_strdown(nfkc.get(), -1));
  GCharPtr mapped(g_utf8_normalize(lower.get(), -1, G_NORMALIZE_NFKC));
  if (!mapped) return std::nullopt;
  std::u32string code_points = utf8::decode(mapped.get());
  return code_points;
}

// UTS #46 validity criteria we can check here for a label libidn2 refused only for IDNA2008 rules.
bool is_plausibly_valid(std::u32string_view label) {
  if (label.empty()) return true;
  // V6: a label must not begin with a combining mark.
  if (g_unichar_ismark(label[0])) return false;
  for (char32_t c : label) {
    if (c >= 0x80 && is_never_valid(c)) return false;
    // A mapping to a label separator (U+FE12 maps to U+3002) is disallowed.
    if (c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61) return false;
    // Ideographic description characters are disallowed since Unicode 15.1.
    if (c >= 0x2FF0 && c <= 0x2FFF) return false;
    // NOTE: the Bidi rule is not re-checked here, so right-to-left labels never take this path.
    if (is_right_to_left(c)) return false;
  }
  return true;
}

std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  for (char32_t c : code_points) utf8::append(out, c);
  return out;
}

// Code points UTS #46 maps to nothing ("ignored") in its current tables, some of which libidn2's
// older tables still disallow (U+180E, U+206A..U+206F, the Hangul fillers, ...).
bool is_ignored(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
         (c >= 0x180B && c <= 0x180F) || c == 0x200B || c == 0x3164 || c == 0xFFA0 ||
         (c >= 0x1D173 && c <= 0x1D17A) || c == 0x2060 || (c >= 0x206A && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// An "xn--" label must decode to a non-ASCII label that is itself valid and already mapped.
bool is_valid_ace_label(const std::string& lowered) {
  const auto decoded = detail::punycode_decode(std::string_view(lowered).substr(4));
  if (!decoded || decoded->empty()) return false;
  const std::string unicode = to_utf8(*decoded);
  // With CheckHyphens off, a label must still not begin with "xn--" once decoded.
  if (is_ascii(unicode) || starts_with_ace_prefix(unicode)) return false;
  // An ignored code point is not valid, and the mapping would have dropped it before encoding.
  for (char32_t c : *decoded) {
    if (is_ignored(c)) return false;
  }
  std::string reencoded;
  const int rc = idn2_lookup(unicode, reencoded);
  if (rc == IDN2_OK) return reencoded == lowered;
  if (!is_idna2008_only_error(rc)) return false;
  const auto mapped = map_label(unicode);
  return mapped && *mapped == *decoded && is_plausibly_valid(*decoded);
}

// One label of the slow path, appended to `out`.
bool label_to_ascii(std::string& out, std::string_view label) {
  if (is_ascii(label)) {
    const size_t start = out.size();
    ascii_lowercase_into(out, label);
    if (starts_with_ace_prefix(label)) return is_valid_ace_label(out.substr(start));
    return true;
  }
  // An "xn--" label must be ASCII throughout.
  if (starts_with_ace_prefix(label)) return false;
  std::string converted;
  const int rc = idn2_lookup(std::string(label), converted);
  if (rc == IDN2_OK) {
    out += converted;
    return true;
  }
  if (!is_idna2008_only_error(rc)) return false;
  const auto mapped = map_label(label);
  if (!mapped || !is_plausibly_valid(*mapped)) return false;
  const std::string mapped_text = to_utf8(*mapped);
  if (starts_with_ace_prefix(mapped_text)) return false;
  if (is_ascii(mapped_text)) {
    out += mapped_text;
    return true;
  }
  const auto encoded = detail::punycode_encode(*mapped);
  if (!encoded) return false;
  out += "xn--";
  out += *encoded;
  return true;
}

// Splits on the label separators UTS #46 maps to U+002E: U+002E, U+3002, U+FF0E and U+FF61.
std::vector<std::string_view> split_labels(std::string_view domain) {
  std::vector<std::string_view> labels;
  size_t start = 0;
  for (size_t i = 0; i < domain.size();) {
    size_t separator = 0;
    if (domain[i] == '.') {
      separator = 1;
    } else if (domain.compare(i, 3, "\xE3\x80\x82") == 0 ||  // U+3002
               domain.compare(i, 3, "\xEF\xBC\x8E") == 0 ||  // U+FF0E
               domain.compare(i, 3, "\xEF\xBD\xA1") == 0) {  // U+FF61
      separator = 3;
    }
    if (separator != 0) {
      labels.push_back(domain.substr(start, i - start));
      i += separator;
      start = i;
    } else {
      ++i;
    }
  }
  labels.push_back(domain.substr(start));
  return labels;
}

// Brings the input in line with UTS #46 changes libidn2's tables predate: ignored code points are
// dropped, and U+1E9E (capital sharp s) maps to U+00DF, not "ss", since Unicode 15.1.
std::string apply_table_updates(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (char32_t c : utf8::decode(domain)) {
    if (is_ignored(c)) continue;
    utf8::append(out, c == 0x1E9E ? 0x00DF : c);
  }
  return out;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // libidn2 reads C strings; a NUL would end the domain early, and is forbidden anyway.
  if (domain.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text =
      apply_table_updates(utf8::is_valid(domain) ? domain : std::string_view(utf8::repair(domain)));
  std::string result;
  const int rc = idn2_lookup(text, result);
  if (rc == IDN2_OK) return result;
  // NOTE: an "xn--" label that decodes to code points newer than libidn2's tables fails the whole
  // domain with IDN2_INVALID_NONTRANSITIONAL, where its Unicode form fails with IDN2_DISALLOWED.
  // Label by label, is_valid_ace_label judges it as its Unicode form is judged, so that what this
  // function writes, it reads back.
  const bool newer_ace_label = rc == IDN2_INVALID_NONTRANSITIONAL && has_ace_label(text);
  if (!is_idna2008_only_error(rc) && !newer_ace_label) return std::nullopt;
  result.clear();
  bool first = true;
  for (std::string_view label : split_labels(text)) {
    if (!first) result.push_back('.');
    first = false;
    if (!label_to_ascii(result, label)) return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::optional<std::string> result;
  // 1. OPTIMIZATION (the standard's own note): an ASCII domain without "xn--" labels only needs
  //    lower-casing.
  if (!be_strict && is_ascii(domain) && !has_ace_label(domain)) {
    result.emplace();
    ascii_lowercase_into(*result, domain);
  } else {
    result = uts46_to_ascii(domain);
  }
  // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
  // 3. If result is the empty string, domain-to-ASCII validation error, return failure.
  if (!result || result->empty()) return std::nullopt;
  // 4. If beStrict is false: forbidden domain code points fail.
  if (!be_strict) {
    for (char c : *result) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
    }
  }
  return result;
}

}  // namespace shell::url
