// URL Patterns as the access grant uses them (remote origins), plus the behaviours the
// conformance data covers only lightly: error messages, regular-expression translation, ignoreCase.
#include "shell/url_pattern.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using shell::urlpattern::Init;
using shell::urlpattern::MatchResult;
using shell::urlpattern::Options;
using shell::urlpattern::UrlPattern;

UrlPattern must_create(const shell::urlpattern::Input& input, Options options = {}) {
  shell::Result<UrlPattern> pattern = UrlPattern::create(input, std::nullopt, options);
  EXPECT_TRUE(pattern.ok()) << pattern.error().message;
  return std::move(pattern.value());
}

bool matches(const UrlPattern& pattern, const std::string& url) {
  const shell::Result<bool> result = pattern.test(url);
  EXPECT_TRUE(result.ok());
  // test() and exec() must agree: the first may take a shortcut the second does not.
  const shell::Result<std::optional<MatchResult>> executed = pattern.exec(url);
  EXPECT_TRUE(executed.ok());
  EXPECT_EQ(result.ok() && *result, executed.ok() && executed->has_value()) << url;
  return result.ok() && *result;
}

struct OriginCase {
  const char* url;
  bool service;    // matches "https://ziru.example/*"
  bool subdomain;  // matches "https://*.ziru.example/*"
};

class RemoteOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(RemoteOrigin, MatchesServicePages) {
  static const UrlPattern kService = must_create("https://ziru.example/*");
  static const UrlPattern kSubdomains = must_create("https://*.ziru.example/*");
  const OriginCase& c = GetParam();
  EXPECT_EQ(matches(kService, c.url), c.service) << c.url;
  EXPECT_EQ(matches(kSubdomains, c.url), c.subdomain) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteOrigin,
    testing::Values(
        OriginCase{"https://ziru.example/", true, false},
        OriginCase{"https://ziru.example", true, false},
        OriginCase{"https://ziru.example/app/inbox?x=1#top", true, false},
        // Scheme and host are lower-cased by the parser; the default port is no port.
        OriginCase{"HTTPS://ZIRU.Example/a", true, false},
        OriginCase{"https://ziru.example:443/a", true, false},
        // Credentials do not change the origin.
        OriginCase{"https://user:secret@ziru.example/", true, false},
        OriginCase{"https://a.ziru.example/", false, true},
        OriginCase{"https://A.B.Ziru.Example/x", false, true},
        // Not the service: another port, scheme, a final dot, look-alike hosts.
        OriginCase{"https://ziru.example:8443/", false, false},
        OriginCase{"http://ziru.example/", false, false},
        OriginCase{"wss://ziru.example/", false, false},
        OriginCase{"https://ziru.example./", false, false},
        OriginCase{"https://a.ziru.example./", false, false},
        OriginCase{"https://evilziru.example/", false, false},
        OriginCase{"https://ziru.example.evil.test/", false, false},
        // "*" may match nothing, so an empty first label passes, as the standard has it.
        OriginCase{"https://.ziru.example/", false, true},
        // Pages that are not on the network, and no URL at all.
        OriginCase{"about:blank", false, false},
        OriginCase{"blob:https://ziru.example/1f0c", false, false},
        OriginCase{"data:text/html,<p>ziru.example</p>", false, false},
        OriginCase{"app://localhost/index.html", false, false}, OriginCase{"", false, false},
        OriginCase{"not a url", false, false}));

TEST(UrlPatternCreate, OriginPatternComponents) {
  const UrlPattern pattern = must_create("https://*.ziru.example/*");
  EXPECT_EQ(pattern.protocol(), "https");
  EXPECT_EQ(pattern.username(), "*");
  EXPECT_EQ(pattern.password(), "*");
  EXPECT_EQ(pattern.hostname(), "*.ziru.example");
  EXPECT_EQ(pattern.port(), "");
  EXPECT_EQ(pattern.pathname(), "/*");
  EXPECT_EQ(pattern.search(), "*");
  EXPECT_EQ(pattern.hash(), "*");
  EXPECT_FALSE(pattern.has_regexp_groups());
}

TEST(UrlPatternCreate, ErrorsCarryAMessage) {
  struct Bad {
    shell::urlpattern::Input input;
    const char* message_part;
  };
  const Bad cases[] = {
      {std::string("/relative/*"), "needs a base URL"},
      {std::string("https://ziru.example/:id/:id"), "duplicate group name \"id\""},
      {std::string("https://ziru.example/(a"), "unclosed regular expression group"},
      {std::string("https://ziru.example/(a(b))"), "capturing group inside"},
      {Init{.hostname = "bad host"}, "invalid hostname"},
      {Init{.port = "70000"}, "invalid port"},
      {Init{.pathname = "/([a-)"}, "invalid regular expression"},
      {Init{.pathname = "/(\\q)"}, "invalid escape"},
      {Init{.pathname = "/(a{)"}, "lone \"{\""},
      {Init{.pathname = "/([{])"}, "unescaped \"{\" in a character class"},
      {Init{.pathname = "/{a"}, "unexpected"},
      {Init{.pathname = "/x", .base_url = "not a url"}, "invalid base URL"},
  };
  for (const Bad& bad : cases) {
    const shell::Result<UrlPattern> pattern = UrlPattern::create(bad.input);
    ASSERT_FALSE(pattern.ok()) << bad.message_part;
    EXPECT_NE(pattern.error().message.find(bad.message_part), std::string::npos)
        << pattern.error().message;
  }
  // A base URL beside an init record is a TypeError too, both when creating and when matching.
  EXPECT_FALSE(UrlPattern::create(Init{.pathname = "/a"}, "https://ziru.example/").ok());
  const UrlPattern pattern = must_create(Init{.pathname = "/a"});
  EXPECT_FALSE(pattern.test(Init{.pathname = "/a"}, "https://ziru.example/").ok());
  EXPECT_FALSE(pattern.exec(Init{.pathname = "/a"}, "https://ziru.example/").ok());
}

// The ECMAScript features that PCRE2 spells differently, through patterns that use them.
TEST(UrlPatternRegexp, TranslatedFeaturesMatchAsInECMAScript) {
  struct Case {
    const char* pathname;
    const char* input;
    bool matches;
  };
  const Case cases[] = {
      {"/(\\u{61}+)", "/aaa", true},
      {"/(\\u0062)", "/b", true},
      {"/(\\x41)", "/A", true},
      {"/([[a-z]--[aeiou]])", "/b", true},
      {"/([[a-z]--[aeiou]])", "/e", false},
      {"/([\\w&&[^_]])", "/_", false},
      {"/([\\w&&[^_]])", "/x", true},
      {"/([^[0-9]z])", "/z", false},
      {"/([^[0-9]z])", "/y", true},
      {"/([[ab][cd]])", "/c", true},
      {"/(a\\/b)", "/a/b", true},
      {"/(\\p{Lu}+)", "/AB", true},
      {"/(\\d+)", "/12", true},
      {"/(x{2})", "/xx", true},
      {"/(.)", "/%0A", false},  // "." is one code point, "%0A" three
  };
  for (const Case& c : cases) {
    const UrlPattern pattern = must_create(Init{.protocol = "https", .pathname = c.pathname});
    EXPECT_EQ(matches(pattern, std::string("https://x") + c.input), c.matches)
        << c.pathname << " on " << c.input;
  }
}

TEST(UrlPatternExec, GroupsOfEveryComponent) {
  const UrlPattern pattern =
      must_create("https://:sub.ziru.example/:section/*\\?q=:query#:anchor?");
  const shell::Result<std::optional<MatchResult>> result =
      pattern.exec("https://mail.ziru.example/inbox/a/b?q=ziru");
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  const MatchResult& match = **result;
  EXPECT_EQ(match.hostname.groups.at("sub"), "mail");
  EXPECT_EQ(match.pathname.input, "/inbox/a/b");
  EXPECT_EQ(match.pathname.groups.at("section"), "inbox");
  EXPECT_EQ(match.pathname.groups.at("0"), "a/b");
  EXPECT_EQ(match.search.groups.at("query"), "ziru");
  // An optional group that did not take part has no value, which is not the empty string.
  ASSERT_EQ(match.hash.groups.count("anchor"), 1u);
  EXPECT_EQ(match.hash.groups.at("anchor"), std::nullopt);
  ASSERT_EQ(match.inputs.size(), 1u);
  EXPECT_EQ(std::get<std::string>(match.inputs[0]), "https://mail.ziru.example/inbox/a/b?q=ziru");
}

TEST(UrlPatternOptions, IgnoreCaseAppliesToPathSearchAndHashOnly) {
  const UrlPattern sensitive = must_create(Init{.pathname = "/Inbox"});
  const UrlPattern insensitive =
      must_create(Init{.pathname = "/Inbox"}, Options{.ignore_case = true});
  EXPECT_FALSE(matches(sensitive, "https://ziru.example/inbox"));
  EXPECT_TRUE(matches(insensitive, "https://ziru.example/inbox"));
  EXPECT_TRUE(matches(insensitive, "https://ziru.example/INBOX"));
  const UrlPattern search = must_create(Init{.search = "q=A*"}, Options{.ignore_case = true});
  EXPECT_TRUE(matches(search, "https://ziru.example/?q=abc"));
}

TEST(UrlPatternMatch, RelativeInputsResolveAgainstTheirBase) {
  const UrlPattern pattern = must_create("https://ziru.example/app/*");
  EXPECT_EQ(pattern.test("inbox", "https://ziru.example/app/").value(), true);
  EXPECT_EQ(pattern.test("../inbox", "https://ziru.example/app/x").value(), false);
  // An unparsable base is no match, not an error.
  EXPECT_EQ(pattern.test("inbox", "not a base").value(), false);
  const shell::Result<std::optional<MatchResult>> result =
      pattern.exec("inbox", std::string("https://ziru.example/app/"));
  ASSERT_TRUE(result.ok() && result->has_value());
  EXPECT_EQ((*result)->inputs.size(), 2u);
}

TEST(UrlPatternMatch, UsableFromSeveralThreadsAtOnce) {
  const UrlPattern pattern = must_create("https://*.ziru.example/:page(\\w+)");
  std::vector<std::thread> threads;
  std::atomic<int> matched{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const auto result = pattern.exec("https://a.ziru.example/inbox" + std::to_string(i));
        if (result.ok() && result->has_value()) ++matched;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(matched.load(), 2000);
}

}  // namespace
