// Whether a page's string arrived whole: its UTF-8 form counted in UTF-16 code units, against
// the length JavaScript gave for it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/utf8.hpp"

namespace {

using shell::utf8::converts_whole;
using shell::utf8::utf16_length;

TEST(Utf16LengthTest, CountsCodeUnitsOfWellFormedText) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> units;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii", "@app/get_name", 13},
      {"two-byte", "h\xC3\xA9", 2},        // hé
      {"three-byte", "\xE2\x82\xAC", 1},   // €
      {"last BMP", "\xEF\xBF\xBF", 1},     // U+FFFF
      {"astral", "\xF0\x9F\x98\x80", 2},   // U+1F600, a surrogate pair
      {"highest", "\xF4\x8F\xBF\xBF", 2},  // U+10FFFF
      {"nul", std::string("a\0b", 3), 3},
      {"encoded surrogate", "\xED\xA0\x80", std::nullopt},  // U+D800 has no UTF-8 form
      {"truncated", "\xF0\x9F\x98", std::nullopt},
      {"overlong", "\xC0\xAF", std::nullopt},
      {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"stray continuation", "a\x80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_length(c.text), c.units);
  }
}

TEST(Utf16LengthTest, TextCutShortAtALoneSurrogateIsNotWhole) {
  // '@app/get_name\uD800/tail' is 19 code units; its conversion stops at the surrogate.
  EXPECT_FALSE(converts_whole("@app/get_name", 19));
  // A lone surrogate at the very end leaves the rest whole but one unit short.
  EXPECT_FALSE(converts_whole("abc", 4));
  // A well-formed pair counts as the two units JavaScript counts.
  EXPECT_TRUE(converts_whole("x\xF0\x9F\x98\x80", 3));
  EXPECT_TRUE(converts_whole("", 0));
  // Not UTF-8 at all, or a length that no text has.
  EXPECT_FALSE(converts_whole("\xFF", 1));
  EXPECT_FALSE(converts_whole("abc", -1));
}

}  // namespace
