// Glob patterns over whole texts: window labels ("ziru-*") and the URL opener's scopes
// ("https://*").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace shell {

// A compiled glob. "*" matches any run of bytes (slashes included), "?" one character, "[...]" one
// character of a class with ranges, negated by a leading "!" or "^"; "\" makes the next character
// literal. A glob matches the whole text, case-sensitively. Compiled once into a short instruction
// list, matched without allocating.
class Glob {
 public:
  // A malformed pattern (an unclosed class, a trailing "\") is an error with a message.
  static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  enum class Op : std::uint8_t {
    kLiteral,  // a run of bytes: text_[arg .. arg + len)
    kAnyChar,  // one UTF-8 character
    kStar,     // any run
    kClass,    // one character in classes_[arg]
  };
  struct Instruction {
    Op op;
    std::uint32_t arg = 0;
    std::uint32_t len = 0;
  };
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Class {
    bool negated = false;
    std::uint32_t first_range = 0;  // index into ranges_
    std::uint32_t range_count = 0;
  };

  Glob() = default;
  bool class_matches(const Class& cls, char32_t c) const;
  // Runs one non-star instruction at text[pos], advancing pos on success.
  bool step(const Instruction& ins, std::string_view text, std::size_t& pos) const;

  std::string pattern_;
  std::string text_;  // the literal bytes the instructions point into
  std::vector<Instruction> program_;
  std::vector<Class> classes_;
  std::vector<Range> ranges_;
};

}  // namespace shell
