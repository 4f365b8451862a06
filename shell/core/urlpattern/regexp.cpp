#include "urlpattern/regexp.hpp"

#include <glib.h>

#include <cstdio>

#include "glib/glib_ptr.hpp"
#include "urlpattern/unicode.hpp"

namespace shell::urlpattern {
namespace {

// Any one code point, in PCRE2's UTF mode.
constexpr std::string_view kAnyCodePoint = "[\\s\\S]";

std::string code_point_escape(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One side of a class: either a set item that fits inside a PCRE2 "[...]" (a character, a range,
// an escape such as \d), or a whole matcher for one code point (a nested class).
struct ClassOperand {
  std::string text;
  bool is_item = true;
  bool is_range = false;

  std::string matcher() const { return is_item ? "[" + text + "]" : text; }
};

class Translator {
 public:
  explicit Translator(std::string_view input) : in_(input) {}

  Result<std::string> run() {
    std::string out;
    while (pos_ < in_.size() && error_.empty()) translate_outside(out);
    if (!error_.empty()) return make_error("invalid regular expression: " + error_);
    return out;
  }

 private:
  bool at_end() const { return pos_ >= in_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0';
  }
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message) + " at offset " + std::to_string(pos_);
  }

  // Reads "\u{...}", "\uXXXX" or "\uXXXX\uXXXX" (a surrogate pair); pos_ is after the "u".
  std::optional<char32_t> read_unicode_escape() {
    char32_t value = 0;
    if (peek() == '{') {
      ++pos_;
      std::size_t digits = 0;
      while (hex_value(peek()) >= 0) {
        value = value * 16 + static_cast<char32_t>(hex_value(peek()));
        ++pos_;
        if (++digits > 8 || value > 0x10FFFF) return std::nullopt;
      }
      if (digits == 0 || peek() != '}') return std::nullopt;
      ++pos_;
      return value;
    }
    const auto read4 = [this](std::size_t at) -> std::optional<char32_t> {
      char32_t v = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        const int h = hex_value(pos_ + at + i < in_.size() ? in_[pos_ + at + i] : '\0');
        if (h < 0) return std::nullopt;
        v = v * 16 + static_cast<char32_t>(h);
      }
      return v;
    };
    const std::optional<char32_t> unit = read4(0);
    if (!unit) return std::nullopt;
    pos_ += 4;
    if (*unit >= 0xD800 && *unit <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      const std::optional<char32_t> low = read4(2);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        pos_ += 6;
        return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
      }
    }
    return unit;
  }

  // Reads an escape (pos_ at the "\"). Returns the PCRE2 text; `code_point` is set when the escape
  // stands for one character (so it can end a range).
  std::string read_escape(bool in_class, std::optional<char32_t>& code_point) {
    code_point.reset();
    ++pos_;  // the backslash
    if (at_end()) {
      fail("trailing backslash");
      return "";
    }
    const char c = in_[pos_++];
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
        return std::string("\\") + c;
      case 'p':
      case 'P': {
        if (peek() != '{') {
          fail("invalid property escape");
          return "";
        }
        const std::size_t close = in_.find('}', pos_);
        if (close == std::string_view::npos) {
          fail("unclosed property escape");
          return "";
        }
        std::string name(in_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        // PCRE2 names scripts and categories without ECMAScript's "Script=" / "gc=" keys.
        for (const std::string_view key :
             {"General_Category=", "gc=", "Script_Extensions=", "scx=", "Script=", "sc="}) {
          if (name.rfind(key, 0) == 0) {
            name.erase(0, key.size());
            break;
          }
        }
        return std::string("\\") + c + "{" + name + "}";
      }
      case 'b':
        if (in_class) {
          code_point = 0x08;
          return code_point_escape(0x08);
        }
        return "\\b";
      case 'B':
        if (in_class) fail("\\B in a character class");
        return "\\B";
      case 'f':
        code_point = 0x0C;
        return code_point_escape(*code_point);
      case 'n':
        code_point = 0x0A;
        return code_point_escape(*code_point);
      case 'r':
        code_point = 0x0D;
        return code_point_escape(*code_point);
      case 't':
        code_point = 0x09;
        return code_point_escape(*code_point);
      case 'v':  // PCRE2's \v is a class of vertical space; ECMAScript's is U+000B
        code_point = 0x0B;
        return code_point_escape(*code_point);
      case 'c': {
        const char letter = peek();
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
          fail("invalid control escape");
          return "";
        }
        ++pos_;
        code_point = static_cast<char32_t>(letter % 32);
        return code_point_escape(*code_point);
      }
      case 'x': {
        const int high = hex_value(peek());
        const int low = hex_value(peek(1));
        if (high < 0 || low < 0) {
          fail("invalid hexadecimal escape");
          return "";
        }
        pos_ += 2;
        code_point = static_cast<char32_t>(high * 16 + low);
        return code_point_escape(*code_point);
      }
      case 'u': {
        const std::optional<char32_t> value = read_unicode_escape();
        if (!value) {
          fail("invalid Unicode escape");
          return "";
        }
        if (*value >= 0xD800 && *value <= 0xDFFF) {
          // NOTE: UTF-8 subjects cannot hold a lone surrogate, so nothing could match it.
          fail("lone surrogate escape");
          return "";
        }
        code_point = *value;
        return code_point_escape(*value);
      }
      case 'k':
        if (in_class) {
          fail("invalid escape in a character class");
          return "";
        }
        return "\\k";
      case '0':
        if (peek() >= '0' && peek() <= '9') {
          fail("invalid decimal escape");
          return "";
        }
        code_point = 0;
        return code_point_escape(0);
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      if (in_class) {
        fail("backreference in a character class");
        return "";
      }
      std::string text = std::string("\\") + c;
      while (peek() >= '0' && peek() <= '9') text += in_[pos_++];
      return text;
    }
    // An identity escape: with the "u" / "v" flags only syntax characters (and, in a class, the
    // class punctuators) may be escaped.
    constexpr std::string_view kSyntax = "^$\\.*+?()[]{}|/";
    constexpr std::string_view kClassPunctuators = "&-!#%,:;<=>@`~";
    if (kSyntax.find(c) != std::string_view::npos ||
        (in_class && kClassPunctuators.find(c) != std::string_view::npos)) {
      code_point = static_cast<unsigned char>(c);
      return code_point_escape(*code_point);
    }
    if (c == '-' && !in_class) {
      fail("invalid identity escape");
      return "";
    }
    fail(std::string("invalid escape \\") + c);
    return "";
  }

  // Reads one literal character of the input (UTF-8) as a code point.
  char32_t read_code_point() {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(in_[pos_]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    const std::u32string decoded = utf8::decode_lossy(in_.substr(pos_, length));
    pos_ += length;
    return decoded.empty() ? 0xFFFD : decoded.front();
  }

  // A class (pos_ at "["), in the "v" flag's syntax; returns a PCRE2 matcher for one code point.
  std::string read_class() {
    ++pos_;  // "["
    bool negated = false;
    if (peek() == '^') {
      negated = true;
      ++pos_;
    }
    std::vector<ClassOperand> operands;
    enum class Kind { kUnion, kIntersection, kSubtraction } kind = Kind::kUnion;
    bool closed = false;
    while (!at_end() && error_.empty()) {
      const char c = peek();
      if (c == ']') {
        ++pos_;
        closed = true;
        break;
      }
      if ((c == '&' && peek(1) == '&') || (c == '-' && peek(1) == '-')) {
        const Kind operator_kind = c == '&' ? Kind::kIntersection : Kind::kSubtraction;
        if (operands.empty() || (operands.size() > 1 && kind != operator_kind)) {
          fail("misplaced class set operator");
          break;
        }
        kind = operator_kind;
        pos_ += 2;
        if (peek() == ']') {
          fail("class set operator without an operand");
          break;
        }
        continue;
      }
      ClassOperand operand;
      std::optional<char32_t> low;
      if (c == '[') {
        operand.text = read_class();
        operand.is_item = false;
      } else if (c == '\\') {
        if (peek(1) == 'q') {
          fail("class string disjunctions are not supported");
          break;
        }
        operand.text = read_escape(/*in_class=*/true, low);
      } else if (std::string_view("(){}/|").find(c) != std::string_view::npos) {
        fail(std::string("unescaped \"") + c + "\" in a character class");
        break;
      } else if (c == '-') {
        fail("unescaped \"-\" in a character class");
        break;
      } else {
        low = read_code_point();
        operand.text = code_point_escape(*low);
      }
      // A range "a-z" (only in a union).
      if (low && peek() == '-' && peek(1) != '-') {
        ++pos_;
        std::optional<char32_t> high;
        if (peek() == '\\') {
          read_escape(/*in_class=*/true, high);
        } else if (!at_end() && peek() != ']' && peek() != '[') {
          high = read_code_point();
        }
        if (!high || *high < *low) {
          fail("invalid range in a character class");
          break;
        }
        operand.text += "-" + code_point_escape(*high);
        operand.is_range = true;
      }
      operands.push_back(std::move(operand));
      // An operator joins exactly two operands at a time; "a&&bc" mixes it with a union.
      if (kind != Kind::kUnion && error_.empty()) {
        const char next = peek();
        const bool operator_or_end =
            (next == '&' && peek(1) == '&') || (next == '-' && peek(1) == '-') || next == ']';
        if (!operator_or_end) fail("class set operation mixed with a union");
      }
    }
    if (error_.empty() && kind != Kind::kUnion) {
      for (const ClassOperand& operand : operands) {
        if (operand.is_range) fail("range in a class set operation");
      }
    }
    if (!closed) {
      fail("unclosed character class");
      return "";
    }
    std::string set;
    switch (kind) {
      case Kind::kUnion: {
        std::string items;
        std::vector<std::string> nested;
        for (const ClassOperand& operand : operands) {
          if (operand.is_item) {
            items += operand.text;
          } else {
            nested.push_back(operand.text);
          }
        }
        if (nested.empty()) {
          // "[]" matches nothing and "[^]" anything, which PCRE2 reads differently.
          if (items.empty()) return negated ? std::string(kAnyCodePoint) : "(?!)";
          return std::string(negated ? "[^" : "[") + items + "]";
        }
        set = "(?:";
        bool first = true;
        if (!items.empty()) {
          set += "[" + items + "]";
          first = false;
        }
        for (const std::string& matcher : nested) {
          if (!first) set += "|";
          set += matcher;
          first = false;
        }
        set += ")";
        break;
      }
      case Kind::kIntersection:
        set = "(?:";
        for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
          set += "(?=" + operands[i].matcher() + ")";
        }
        set += operands.back().matcher() + ")";
        break;
      case Kind::kSubtraction:
        set = "(?:";
        for (std::size_t i = 1; i < operands.size(); ++i) {
          set += "(?!" + operands[i].matcher() + ")";
        }
        set += operands.front().matcher() + ")";
        break;
    }
    if (negated) return "(?:(?!" + set + ")" + std::string(kAnyCodePoint) + ")";
    return set;
  }

  void translate_outside(std::string& out) {
    const char c = in_[pos_];
    switch (c) {
      case '\\': {
        std::optional<char32_t> ignored;
        out += read_escape(/*in_class=*/false, ignored);
        return;
      }
      case '[':
        out += read_class();
        return;
      case '.':
        // ECMAScript's "." excludes line terminators.
        out += "[^\\n\\r\\x{2028}\\x{2029}]";
        ++pos_;
        return;
      case '{': {
        // Only a quantifier may use braces: {n}, {n,} or {n,m}.
        std::size_t end = pos_ + 1;
        std::size_t digits = 0;
        while (end < in_.size() && in_[end] >= '0' && in_[end] <= '9') ++end, ++digits;
        if (digits > 0 && end < in_.size() && in_[end] == ',') {
          ++end;
          while (end < in_.size() && in_[end] >= '0' && in_[end] <= '9') ++end;
        }
        if (digits == 0 || end >= in_.size() || in_[end] != '}') {
          fail("lone \"{\"");
          return;
        }
        out.append(in_.substr(pos_, end + 1 - pos_));
        pos_ = end + 1;
        return;
      }
      case '}':
      case ']':
        fail(std::string("lone \"") + c + "\"");
        return;
      default:
        out += c;
        ++pos_;
        return;
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string error_;
};

struct MatchInfoDeleter {
  void operator()(GMatchInfo* info) const { g_match_info_free(info); }
};

}  // namespace

Result<std::string> translate_ecmascript_regexp(std::string_view pattern) {
  return Translator(pattern).run();
}

void Regexp::Deleter::operator()(_GRegex* regex) const {
  g_regex_unref(regex);
}

Result<Regexp> Regexp::compile(std::string_view pattern, bool ignore_case) {
  Result<std::string> translated = translate_ecmascript_regexp(pattern);
  if (!translated) return translated.error();
  // "$" must not match before a final newline, as in ECMAScript.
  int flags = G_REGEX_DOLLAR_ENDONLY;
  if (ignore_case) flags |= G_REGEX_CASELESS;
  GError* raw_error = nullptr;
  GRegex* regex = g_regex_new(translated->c_str(), static_cast<GRegexCompileFlags>(flags),
                              static_cast<GRegexMatchFlags>(0), &raw_error);
  glib::GErrorPtr error(raw_error);
  if (regex == nullptr) {
    return make_error("invalid regular expression \"" + std::string(pattern) +
                      "\": " + (error ? error->message : "unknown error"));
  }
  Regexp result;
  result.regex_.reset(regex);
  return result;
}

bool Regexp::exec(std::string_view input, std::vector<std::optional<std::string>>* groups) const {
  // GRegex reads NUL-terminated UTF-8; URL components are valid UTF-8 but may hold U+0000.
  std::string subject(input);
  if (!g_utf8_validate(subject.data(), static_cast<gssize>(subject.size()), nullptr)) {
    subject = utf8::repair(subject);
  }
  GMatchInfo* raw_info = nullptr;
  const gboolean matched =
      g_regex_match_full(regex_.get(), subject.data(), static_cast<gssize>(subject.size()), 0,
                         static_cast<GRegexMatchFlags>(0), &raw_info, nullptr);
  std::unique_ptr<GMatchInfo, MatchInfoDeleter> info(raw_info);
  if (!matched) return false;
  if (groups != nullptr) {
    const int count = g_regex_get_capture_count(regex_.get());
    groups->clear();
    for (int i = 1; i <= count; ++i) {
      gint start = -1;
      gint end = -1;
      if (g_match_info_fetch_pos(info.get(), i, &start, &end) && start >= 0) {
        groups->emplace_back(
            subject.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
      } else {
        groups->emplace_back(std::nullopt);
      }
    }
  }
  return true;
}

}  // namespace shell::urlpattern
