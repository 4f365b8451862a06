// Semantic versions: https://semver.org/spec/v2.0.0.html. The valid and invalid strings are the
// examples semver.org gives for its recommended regular expression.

#include "shell/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

TEST(Semver, TheApplicationVersionReadsBack) {
  auto version = parse_version("0.2.0");
  ASSERT_TRUE(version.ok()) << version.error().message;
  EXPECT_EQ(version->major, 0u);
  EXPECT_EQ(version->minor, 2u);
  EXPECT_EQ(version->patch, 0u);
  EXPECT_TRUE(version->pre.empty());
  EXPECT_TRUE(version->build.empty());
  EXPECT_EQ(version->to_string(), "0.2.0");
}

TEST(Semver, ParsesEveryPart) {
  auto version = parse_version("1.22.333-alpha.0.x-y-z.18446744073709551615.0a+build.007.-");
  ASSERT_TRUE(version.ok()) << version.error().message;
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 22u);
  EXPECT_EQ(version->patch, 333u);
  const std::vector<Prerelease> pre = {std::string("alpha"), 0u, std::string("x-y-z"),
                                       18446744073709551615u, std::string("0a")};
  EXPECT_EQ(version->pre, pre);
  EXPECT_EQ(version->build, (std::vector<std::string>{"build", "007", "-"}));
}

TEST(Semver, AcceptsTheValidExamplesAndWritesThemBack) {
  const std::vector<std::string> valid = {
      "0.0.4",
      "1.2.3",
      "10.20.30",
      "1.1.2-prerelease+meta",
      "1.1.2+meta",
      "1.1.2+meta-valid",
      "1.0.0-alpha",
      "1.0.0-beta",
      "1.0.0-alpha.beta",
      "1.0.0-alpha.beta.1",
      "1.0.0-alpha.1",
      "1.0.0-alpha0.valid",
      "1.0.0-alpha.0valid",
      "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
      "1.0.0-rc.1+build.1",
      "2.0.0-rc.1+build.123",
      "1.2.3-beta",
      "10.2.3-DEV-SNAPSHOT",
      "1.2.3-SNAPSHOT-123",
      "1.0.0",
      "2.0.0",
      "1.1.7",
      "2.0.0+build.1848",
      "2.0.1-alpha.1227",
      "1.0.0-alpha+beta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
      "1.2.3----R-S.12.9.1--.12+meta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12",
      "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
      "1.0.0-0A.is.legal",
      "18446744073709551615.18446744073709551615.18446744073709551615",
  };
  for (const std::string& text : valid) {
    auto version = parse_version(text);
    ASSERT_TRUE(version.ok()) << text << ": " << version.error().message;
    EXPECT_EQ(version->to_string(), text);
  }
}

TEST(Semver, RejectsTheInvalidExamplesSayingWhy) {
  struct Case {
    std::string text;
    std::string message_part;  // what the error must say
  };
  const std::vector<Case> invalid = {
      {"", "empty"},
      {"1", "expected '.' after the major version, found the end"},
      {"1.2", "expected '.' after the minor version"},
      {"1.2.3-0123", "\"0123\" has a leading zero"},
      {"1.2.3-0123.0123", "leading zero"},
      {"1.1.2+.123", "empty build metadata identifier"},
      {"+invalid", "expected the major version, found '+'"},
      {"-invalid", "expected the major version"},
      {"-invalid+invalid", "expected the major version"},
      {"-invalid.01", "expected the major version"},
      {"alpha", "expected the major version, found 'a' at position 0"},
      {"alpha.beta", "major version"},
      {"alpha.beta.1", "major version"},
      {"alpha.1", "major version"},
      {"alpha+beta", "major version"},
      {"alpha_beta", "major version"},
      {"alpha.", "major version"},
      {"alpha..", "major version"},
      {"beta", "major version"},
      {"1.0.0-alpha_beta", "invalid character '_' at position 11 in pre-release"},
      {"-alpha.", "major version"},
      {"1.0.0-alpha..", "empty pre-release identifier"},
      {"1.0.0-alpha..1", "empty pre-release identifier at position 12"},
      {"1.0.0-alpha...1", "empty pre-release"},
      {"1.0.0-alpha....1", "empty pre-release"},
      {"1.0.0-alpha.....1", "empty pre-release"},
      {"1.0.0-alpha......1", "empty pre-release"},
      {"1.0.0-alpha.......1", "empty pre-release"},
      {"01.1.1", "major version \"01\" has a leading zero"},
      {"1.01.1", "minor version \"01\" has a leading zero"},
      {"1.1.01", "patch version \"01\" has a leading zero"},
      {"1.2.3.DEV", "unexpected character '.' at position 5 after the patch version"},
      {"1.2-SNAPSHOT", "expected '.' after the minor version, found '-'"},
      {"1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788", "after the patch version"},
      {"1.2-RC-SNAPSHOT", "after the minor version"},
      {"-1.0.3-gamma+b7718", "major version"},
      {"+justmeta", "major version"},
      {"9.8.7+meta+meta", "invalid character '+' at position 10 in build metadata"},
      {"9.8.7-whatever+meta+meta", "in build metadata"},
      {"99999999999999999999999.999999999999999999.99999999999999999",
       "major version \"99999999999999999999999\" does not fit in 64 bits"},
      {"99999999999999999999999.999999999999999999.99999999999999999----RC-SNAPSHOT.12.09.1-------"
       "-------------------------..12",
       "does not fit in 64 bits"},
      // Beyond the examples: the edges of each rule.
      {"18446744073709551616.0.0", "major version \"18446744073709551616\" does not fit"},
      {"1.0.0-18446744073709551616",
       "pre-release identifier \"18446744073709551616\" does not fit"},
      {"1.0.0-", "empty pre-release identifier at position 6"},
      {"1.0.0+", "empty build metadata identifier"},
      {"1.0.0-a.", "empty pre-release identifier"},
      {"1.0.0+a.", "empty build metadata identifier"},
      {"1.0.0-+a", "empty pre-release identifier"},
      {"v1.0.0", "major version, found 'v'"},
      {" 1.0.0", "found ' '"},
      {"1.0.0 ", "unexpected character ' ' at position 5"},
      {"1.0.0\n", "unexpected character 0x0A"},
      {"1.0.0-\xc3\xa9", "invalid character 0xC3"},
      {"1..0", "expected the minor version, found '.'"},
      {"1.0.", "expected the patch version, found the end of the text"},
  };
  for (const Case& c : invalid) {
    auto version = parse_version(c.text);
    ASSERT_FALSE(version.ok()) << c.text << " parsed as " << version->to_string();
    EXPECT_NE(version.error().message.find(c.message_part), std::string::npos)
        << c.text << ": " << version.error().message;
  }
}

TEST(Semver, OrdersByPrecedence) {
  // Each ranks below the next: semver.org, items 11.2 to 11.4.
  const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",  "1.0.0",         "2.0.0",
                                              "2.1.0",       "2.1.1",         "10.0.0",
                                              "10.0.1-0",    "10.0.1-9",      "10.0.1-10",
                                              "10.0.1-A",    "10.0.1-a",      "10.0.1-a.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto lower = parse_version(ascending[i]);
    auto higher = parse_version(ascending[i + 1]);
    ASSERT_TRUE(lower.ok() && higher.ok()) << ascending[i] << " " << ascending[i + 1];
    EXPECT_TRUE(*lower < *higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(*higher > *lower) << ascending[i + 1] << " > " << ascending[i];
  }

  // Build metadata takes no part in precedence, but does in equality.
  auto a = parse_version("1.0.0-rc.1+build.1");
  auto b = parse_version("1.0.0-rc.1+build.2");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(std::is_eq(*a <=> *b));
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a == *parse_version("1.0.0-rc.1+build.1"));
}

}  // namespace
}  // namespace shell
