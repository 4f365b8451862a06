#include "shell/glob.hpp"

#include <string>

namespace shell {
namespace {

// Decodes one UTF-8 character at text[pos]; returns its length (at least 1). A malformed sequence
// counts as one byte standing for U+FFFD, so matching never stalls or reads past the end.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    out = 0xFFFD;
    return 1;
  }
  if (pos + length > text.size()) {
    out = 0xFFFD;
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      out = 0xFFFD;
      return 1;
    }
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    out = 0xFFFD;
    return 1;
  }
  out = value;
  return length;
}

std::string offset_message(std::string_view what, std::size_t offset, std::string_view pattern) {
  return std::string(what) + " at offset " + std::to_string(offset) + " in glob \"" +
         std::string(pattern) + "\"";
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);

  // Appends bytes to the current literal run, opening a new run when the last instruction is
  // something else.
  const auto add_literal = [&glob](std::string_view bytes) {
    if (glob.program_.empty() || glob.program_.back().op != Op::kLiteral) {
      glob.program_.push_back({Op::kLiteral, static_cast<std::uint32_t>(glob.text_.size()), 0});
    }
    glob.text_.append(bytes);
    glob.program_.back().len += static_cast<std::uint32_t>(bytes.size());
  };

  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '*') {
      // Consecutive stars match what one star matches; keeping one keeps matching linear.
      if (glob.program_.empty() || glob.program_.back().op != Op::kStar) {
        glob.program_.push_back({Op::kStar});
      }
      ++pos;
    } else if (c == '?') {
      glob.program_.push_back({Op::kAnyChar});
      ++pos;
    } else if (c == '\\') {
      if (pos + 1 >= pattern.size()) {
        return make_error(offset_message("trailing escape character", pos, pattern));
      }
      char32_t ignored;
      const std::size_t length = decode_utf8(pattern, pos + 1, ignored);
      add_literal(pattern.substr(pos + 1, length));
      pos += 1 + length;
    } else if (c == '[') {
      const std::size_t open = pos++;
      Class cls;
      cls.first_range = static_cast<std::uint32_t>(glob.ranges_.size());
      if (pos < pattern.size() && (pattern[pos] == '!' || pattern[pos] == '^')) {
        cls.negated = true;
        ++pos;
      }
      bool closed = false;
      bool first = true;
      while (pos < pattern.size()) {
        // A "]" right after the opening (or its negation) is a member, as in POSIX globs.
        if (pattern[pos] == ']' && !first) {
          closed = true;
          ++pos;
          break;
        }
        first = false;
        char32_t low;
        if (pattern[pos] == '\\') {
          if (pos + 1 >= pattern.size()) break;
          pos += 1 + decode_utf8(pattern, pos + 1, low);
        } else {
          pos += decode_utf8(pattern, pos, low);
        }
        char32_t high = low;
        // "a-z" is a range; a "-" before the closing "]" is a member.
        if (pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']') {
          const std::size_t range_at = pos;
          ++pos;
          if (pattern[pos] == '\\') {
            if (pos + 1 >= pattern.size()) break;
            pos += 1 + decode_utf8(pattern, pos + 1, high);
          } else {
            pos += decode_utf8(pattern, pos, high);
          }
          if (high < low) {
            return make_error(
                offset_message("reversed range in character class", range_at, pattern));
          }
        }
        glob.ranges_.push_back({low, high});
        ++cls.range_count;
      }
      if (!closed) {
        return make_error(offset_message("unclosed character class", open, pattern));
      }
      glob.program_.push_back({Op::kClass, static_cast<std::uint32_t>(glob.classes_.size())});
      glob.classes_.push_back(cls);
    } else {
      add_literal(pattern.substr(pos, 1));
      ++pos;
    }
  }
  return glob;
}

bool Glob::class_matches(const Class& cls, char32_t c) const {
  bool found = false;
  for (std::uint32_t i = 0; i < cls.range_count && !found; ++i) {
    const Range& range = ranges_[cls.first_range + i];
    found = c >= range.first && c <= range.last;
  }
  return found != cls.negated;
}

bool Glob::step(const Instruction& ins, std::string_view text, std::size_t& pos) const {
  switch (ins.op) {
    case Op::kLiteral:
      if (text.size() - pos < ins.len || text.compare(pos, ins.len, text_, ins.arg, ins.len) != 0) {
        return false;
      }
      pos += ins.len;
      return true;
    case Op::kAnyChar:
    case Op::kClass: {
      if (pos >= text.size()) return false;
      char32_t c;
      const std::size_t length = decode_utf8(text, pos, c);
      if (ins.op == Op::kClass && !class_matches(classes_[ins.arg], c)) return false;
      pos += length;
      return true;
    }
    case Op::kStar:
      break;
  }
  return false;
}

// Greedy matching with one resumption point: since "*" matches any run, only the most recent star
// ever needs to take one more character (the classic wildcard algorithm, no recursion).
bool Glob::matches(std::string_view text) const {
  const std::size_t count = program_.size();
  std::size_t pc = 0;
  std::size_t pos = 0;
  std::size_t star_pc = count;  // none yet
  std::size_t star_pos = 0;
  while (true) {
    if (pc < count) {
      const Instruction& ins = program_[pc];
      if (ins.op == Op::kStar) {
        // OPTIMIZATION: a final star accepts whatever is left.
        if (pc + 1 == count) return true;
        star_pc = pc++;
        star_pos = pos;
        continue;
      }
      if (step(ins, text, pos)) {
        ++pc;
        continue;
      }
    } else if (pos == text.size()) {
      return true;
    }
    if (star_pc == count || star_pos >= text.size()) return false;
    char32_t ignored;
    star_pos += decode_utf8(text, star_pos, ignored);
    pos = star_pos;
    pc = star_pc + 1;
  }
}

}  // namespace shell
