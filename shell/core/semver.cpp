// Semantic Versioning 2.0.0: https://semver.org/spec/v2.0.0.html (grammar: "Backus-Naur Form
// Grammar for Valid SemVer Versions").

#include "shell/semver.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace shell {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// <identifier character> ::= <digit> | <non-digit>, <non-digit> ::= <letter> | "-"
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_digit);
}

std::string describe(char c) {
  if (c >= 0x20 && c < 0x7f) return std::string("'") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
  return hex;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Version> parse() {
    if (text_.empty()) return make_error("empty version text");
    Version version;
    // <version core> ::= <major> "." <minor> "." <patch>
    struct Part {
      std::uint64_t Version::*field;
      const char* name;
    };
    const Part parts[] = {{&Version::major, "major version"},
                          {&Version::minor, "minor version"},
                          {&Version::patch, "patch version"}};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
      if (i > 0) {
        if (Status dot = expect_dot(parts[i - 1].name); !dot) return dot.error();
      }
      auto value = number(parts[i].name);
      if (!value) return value.error();
      version.*parts[i].field = *value;
    }

    if (!at_end() && peek() == '-') {
      ++pos_;
      auto identifiers = dot_separated("pre-release", /*plus_ends=*/true);
      if (!identifiers) return identifiers.error();
      for (std::string_view id : *identifiers) {
        if (!all_digits(id)) {
          version.pre.emplace_back(std::string(id));
          continue;
        }
        auto n = numeric(id, "pre-release identifier");
        if (!n) return n.error();
        version.pre.emplace_back(*n);
      }
    }
    if (!at_end() && peek() == '+') {
      ++pos_;
      // Build identifiers may be all digits with leading zeros: they are never compared.
      auto identifiers = dot_separated("build metadata", /*plus_ends=*/false);
      if (!identifiers) return identifiers.error();
      for (std::string_view id : *identifiers) version.build.emplace_back(id);
    }
    if (!at_end()) {
      return make_error("unexpected character " + describe(peek()) + " at position " +
                        std::to_string(pos_) + " after the patch version");
    }
    return version;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  std::string found_here() const {
    if (at_end()) return "the end of the text";
    return describe(peek()) + " at position " + std::to_string(pos_);
  }

  Result<std::uint64_t> number(const std::string& what) {
    const std::size_t start = pos_;
    while (!at_end() && is_digit(peek())) ++pos_;
    if (pos_ == start) return make_error("expected the " + what + ", found " + found_here());
    return numeric(text_.substr(start, pos_ - start), what);
  }

  Status expect_dot(const std::string& after) {
    if (!at_end() && peek() == '.') {
      ++pos_;
      return Status::success();
    }
    return make_error("expected '.' after the " + after + ", found " + found_here());
  }

  // A list of <dot-separated ... identifiers>, ending at the end of the text or, when
  // plus_ends, at the "+" that starts the build metadata.
  Result<std::vector<std::string_view>> dot_separated(const std::string& what, bool plus_ends) {
    std::vector<std::string_view> identifiers;
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      if (pos_ == start) {
        if (at_end() || peek() == '.' || (plus_ends && peek() == '+')) {
          return make_error("empty " + what + " identifier at position " + std::to_string(pos_));
        }
        return make_error("invalid character " + found_here() + " in " + what);
      }
      identifiers.push_back(text_.substr(start, pos_ - start));
      if (at_end() || (plus_ends && peek() == '+')) return identifiers;
      if (peek() != '.') return make_error("invalid character " + found_here() + " in " + what);
      ++pos_;
    }
  }

  // <numeric identifier> ::= "0" | <positive digit> | <positive digit> <digits>
  static Result<std::uint64_t> numeric(std::string_view digits, const std::string& what) {
    if (digits.size() > 1 && digits.front() == '0') {
      return make_error("the " + what + " \"" + std::string(digits) + "\" has a leading zero");
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (value > (kMax - digit) / 10) {
        return make_error("the " + what + " \"" + std::string(digits) +
                          "\" does not fit in 64 bits");
      }
      value = value * 10 + digit;
    }
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

template <class T>
void append_joined(std::string& out, const std::vector<T>& items, char lead) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? lead : '.';
    if constexpr (std::is_same_v<T, std::string>) {
      out += items[i];
    } else {
      std::visit(
          [&out](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
              out += v;
            } else {
              out += std::to_string(v);
            }
          },
          items[i]);
    }
  }
}

}  // namespace

std::string Version::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  append_joined(out, pre, '-');
  append_joined(out, build, '+');
  return out;
}

std::weak_ordering operator<=>(const Version& a, const Version& b) {
  // 11.2: major, minor and patch, numerically.
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // 11.3: a pre-release ranks below the normal version of the same core.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  // 11.4: identifier by identifier; a longer list ranks higher when all before are equal.
  return std::lexicographical_compare_three_way(a.pre.begin(), a.pre.end(), b.pre.begin(),
                                                b.pre.end());
}

Result<Version> parse_version(std::string_view text) {
  return Parser(text).parse();
}

}  // namespace shell
