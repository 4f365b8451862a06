// libFuzzer target for the glob compiler and matcher (window labels and URL scopes come from
// configuration and pages). Input: the pattern, then after the first NUL a text to match.
// Beyond "never crashes": a compiled glob keeps its pattern, a pattern made only of escaped
// characters matches exactly the text it escapes, and "*" + that + "*" finds it inside any text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/glob.hpp"

namespace {

void check(bool condition, const char* what, std::string_view pattern, std::string_view text) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n  pattern: %.*s\n  text:    %.*s\n", what,
               static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(text.size()),
               text.data());
  std::abort();
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  if (const shell::Result<shell::Glob> glob = shell::Glob::compile(pattern); glob.ok()) {
    check(glob->pattern() == pattern, "the glob does not keep its pattern", pattern, text);
    (void)glob->matches(text);
  }
  // "\" escapes one character; byte by byte that is one character only in ASCII.
  if (!is_ascii(text)) return 0;
  const shell::Result<shell::Glob> literal = shell::Glob::compile(escaped(text));
  check(literal.ok(), "an escaped text does not compile", escaped(text), text);
  check(literal->matches(text), "an escaped text does not match itself", escaped(text), text);
  const std::string longer = std::string(text) + "x";
  check(!literal->matches(longer), "an escaped text matches more", escaped(text), longer);
  const shell::Result<shell::Glob> inside = shell::Glob::compile("*" + escaped(text) + "*");
  check(inside.ok() && inside->matches(std::string(pattern) + std::string(text) + "z"),
        "a starred text is not found inside", escaped(text), text);
  return 0;
}
