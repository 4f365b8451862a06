// Globs over window labels and whole URL texts.
#include "shell/glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

class GlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesWholeText) {
  const GlobCase& c = GetParam();
  const shell::Result<shell::Glob> glob = shell::Glob::compile(c.pattern);
  ASSERT_TRUE(glob.ok()) << glob.error().message;
  EXPECT_EQ(glob->matches(c.text), c.matches)
      << "glob \"" << c.pattern << "\" on \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatch,
    testing::Values(
        // Window labels: the child-window glob and the main window's exact label.
        GlobCase{"ziru-*", "ziru-1", true}, GlobCase{"ziru-*", "ziru-", true},
        GlobCase{"ziru-*", "ziru-12345", true}, GlobCase{"ziru-*", "main", false},
        GlobCase{"ziru-*", "xziru-1", false}, GlobCase{"ziru-*", "Ziru-1", false},
        GlobCase{"main", "main", true}, GlobCase{"main", "main2", false},
        GlobCase{"main", "mai", false}, GlobCase{"main", "", false},
        // URL opener scopes: the whole URL text, case-sensitive, slashes included in "*".
        GlobCase{"https://*", "https://a/b", true}, GlobCase{"https://*", "https://", true},
        GlobCase{"https://*", "HTTPS://a", false}, GlobCase{"https://*", "https:a", false},
        GlobCase{"https://*", "http://a", false}, GlobCase{"mailto:*", "mailto:a@b.example", true},
        GlobCase{"mailto:*", "mailto", false}, GlobCase{"tel:*", "tel:+1-555", true},
        // Several stars need the last one to resume at the right place.
        GlobCase{"*a*b", "xxaxxb", true}, GlobCase{"*a*b", "xxaxxbx", false},
        GlobCase{"*a*b", "bab", true}, GlobCase{"a*b*c", "abbbc", true},
        GlobCase{"a*b*c", "acb", false}, GlobCase{"**", "", true}, GlobCase{"*", "", true},
        GlobCase{"", "", true}, GlobCase{"", "a", false},
        // "?" is one character, a multi-byte one included.
        GlobCase{"a?c", "abc", true}, GlobCase{"a?c", "ac", false},
        GlobCase{"a?c",
                 "a\xC3\xA9"
                 "c",
                 true},
        GlobCase{"?", "\xF0\x9F\x9A\xB2", true}, GlobCase{"??", "\xF0\x9F\x9A\xB2", false},
        // Classes: ranges, negation with "!" or "^", "]" first is a member, "-" last is one.
        GlobCase{"ziru-[0-9]", "ziru-7", true}, GlobCase{"ziru-[0-9]", "ziru-x", false},
        GlobCase{"[!0-9]", "x", true}, GlobCase{"[!0-9]", "5", false}, GlobCase{"[^a]", "b", true},
        GlobCase{"[^a]", "a", false}, GlobCase{"[]a]", "]", true}, GlobCase{"[a-]", "-", true},
        GlobCase{"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true}, GlobCase{"[abc]", "", false},
        // "\" makes the next character literal.
        GlobCase{"a\\*", "a*", true}, GlobCase{"a\\*", "ab", false}, GlobCase{"\\[x]", "[x]", true},
        GlobCase{"[\\]]", "]", true}));

TEST(GlobCompile, MalformedPatternsAreErrorsWithTheirPlace) {
  struct Bad {
    const char* pattern;
    const char* message_part;
  };
  for (const Bad& bad :
       {Bad{"ziru-[0-9", "unclosed character class at offset 5"},
        Bad{"[", "unclosed character class at offset 0"}, Bad{"[!", "unclosed character class"},
        Bad{"[]", "unclosed character class"}, Bad{"a\\", "trailing escape character at offset 1"},
        Bad{"[z-a]", "reversed range"}}) {
    const shell::Result<shell::Glob> glob = shell::Glob::compile(bad.pattern);
    ASSERT_FALSE(glob.ok()) << bad.pattern;
    EXPECT_NE(glob.error().message.find(bad.message_part), std::string::npos)
        << bad.pattern << ": " << glob.error().message;
  }
}

TEST(GlobCompile, KeepsItsSourceText) {
  const shell::Result<shell::Glob> glob = shell::Glob::compile("ziru-*");
  ASSERT_TRUE(glob.ok());
  EXPECT_EQ(glob->pattern(), "ziru-*");
}

// Star resumption is linear per star; a pathological text must still finish quickly.
TEST(GlobMatch, ManyStarsOnLongTextFinish) {
  const shell::Result<shell::Glob> glob = shell::Glob::compile("*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(std::string(20000, 'a')));
}

}  // namespace
