// Focused cases of the URL parser that the shell's URL decisions rely on: how two spellings of
// one URL normalise, the schemes the shell meets (about:, blob:, data:), the failure cases, invalid
// UTF-8, and the state-override entry point URL Pattern builds on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shell/url.hpp"

namespace {

namespace url = shell::url;

struct Expectation {
  std::string_view input;
  std::string_view href;
  std::string_view hostname;
  std::string_view port;
  std::string_view origin;
};

// Scheme and host are lower-cased, a final dot stays, a default port disappears, the path keeps
// its case, and credentials do not leak into hostname or origin.
TEST(UrlParserTest, NormalisesSpellingsOfOneUrl) {
  const Expectation cases[] = {
      {"HTTPS://Ziru.Example/Path", "https://ziru.example/Path", "ziru.example", "",
       "https://ziru.example"},
      {"https://ZIRU.EXAMPLE.:443/a/./b/../c", "https://ziru.example./a/c", "ziru.example.", "",
       "https://ziru.example."},
      {"https://user:pa%20ss@ziru.example:8443/", "https://user:pa%20ss@ziru.example:8443/",
       "ziru.example", "8443", "https://ziru.example:8443"},
      {"  https://ziru.example/\t\na b\n ", "https://ziru.example/a%20b", "ziru.example", "",
       "https://ziru.example"},
      {"https:\\\\ziru.example\\x\\y", "https://ziru.example/x/y", "ziru.example", "",
       "https://ziru.example"},
      {"https://app.ziru.example:0/", "https://app.ziru.example:0/", "app.ziru.example", "0",
       "https://app.ziru.example:0"},
      {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", "", "http://127.0.0.1"},
      {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/", "[::1]", "", "http://[::1]"},
      {"https://☕.Example/", "https://xn--53h.example/", "xn--53h.example", "",
       "https://xn--53h.example"},
      {"https://Straße.example/", "https://xn--strae-oqa.example/", "xn--strae-oqa.example", "",
       "https://xn--strae-oqa.example"},
      // A CJK ideograph newer than the IDNA library's tables, and its ASCII form, which must
      // read back to it.
      {"https://\U00031EBA/", "https://xn--q20o/", "xn--q20o", "", "https://xn--q20o"},
      {"https://xn--q20o.Example/", "https://xn--q20o.example/", "xn--q20o.example", "",
       "https://xn--q20o.example"},
      {"file:///C|/Users", "file:///C:/Users", "", "", "null"},
      {"ws://ziru.example:80/socket", "ws://ziru.example/socket", "ziru.example", "",
       "ws://ziru.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->href(), c.href);
    EXPECT_EQ(parsed->hostname(), c.hostname);
    EXPECT_EQ(parsed->port_text(), c.port);
    EXPECT_EQ(parsed->origin(), c.origin);
  }
}

// What host comparison sees: the same host whatever the port and credentials around it.
TEST(UrlParserTest, HostIgnoresPortAndCredentials) {
  const auto plain = url::parse("https://ziru.example/");
  const auto decorated = url::parse("https://someone:secret@ZIRU.example:8443/x");
  ASSERT_TRUE(plain && decorated);
  EXPECT_EQ(plain->host, decorated->host);
  EXPECT_NE(plain->host_text(), decorated->host_text());
  EXPECT_EQ(decorated->username, "someone");
  EXPECT_EQ(decorated->password, "secret");
}

TEST(UrlParserTest, OpaqueSchemesKeepTheirPath) {
  struct Case {
    std::string_view input;
    std::string_view protocol;
    std::string_view pathname;
    std::string_view origin;
  };
  const Case cases[] = {
      {"about:blank", "about:", "blank", "null"},
      {"ABOUT:srcdoc", "about:", "srcdoc", "null"},
      {"data:text/html,<b>Hi there</b>", "data:", "text/html,<b>Hi there</b>", "null"},
      {"data:,a b #frag", "data:", ",a b%20", "null"},  // the space before "#" survives href
      {"blob:https://ziru.example/0b1e-4c", "blob:", "https://ziru.example/0b1e-4c",
       "https://ziru.example"},
      {"blob:https://ziru.example:8443/id", "blob:", "https://ziru.example:8443/id",
       "https://ziru.example:8443"},
      {"blob:ftp://ziru.example/id", "blob:", "ftp://ziru.example/id", "null"},
      {"blob:about:blank", "blob:", "about:blank", "null"},
      {"mailto:Someone@Ziru.Example", "mailto:", "Someone@Ziru.Example", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->has_opaque_path);
    EXPECT_FALSE(parsed->has_host());
    EXPECT_EQ(parsed->protocol(), c.protocol);
    EXPECT_EQ(parsed->pathname(), c.pathname);
    EXPECT_EQ(parsed->origin(), c.origin);
  }
}

TEST(UrlParserTest, RejectsWhatIsNotAUrl) {
  const std::string_view cases[] = {
      "",                             // empty, without a base
      "   ",                          // only spaces
      "ziru.example/page",            // relative, without a base
      "https://",                     // special scheme without a host
      "https://ziru.example:65536/",  // port out of range
      "https://ziru.example:8x/",     // port with a letter
      "https://zi ru.example/",       // forbidden code point in a domain
      "https://[::1/",                // unclosed IPv6
      "https://1.2.3.256/",           // IPv4 part out of range
      "https://user@/",               // credentials without a host
      "https://xn--a.example/",       // bad Punycode
      "https://\xFF.example/",        // invalid UTF-8 in a host is U+FFFD, not a domain
      "https://\uFFFC/",              // U+FFFC is disallowed in a domain
      "https://xn--yn7c/",            // ... and so in its ASCII form
  };
  for (std::string_view input : cases) {
    EXPECT_FALSE(url::parse(input).has_value()) << '"' << input << '"';
  }
}

TEST(UrlParserTest, ResolvesAgainstABase) {
  const auto base = url::parse("https://ziru.example/app/page?q=1#top");
  ASSERT_TRUE(base.has_value());
  struct Case {
    std::string_view input;
    std::string_view href;
  };
  const Case cases[] = {
      {"", "https://ziru.example/app/page?q=1"},
      {"#x", "https://ziru.example/app/page?q=1#x"},
      {"?r", "https://ziru.example/app/page?r"},
      {"other", "https://ziru.example/app/other"},
      {"../up", "https://ziru.example/up"},
      {"/root", "https://ziru.example/root"},
      {"//cdn.ziru.example/lib.js", "https://cdn.ziru.example/lib.js"},
      {"http://elsewhere.example", "http://elsewhere.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = url::parse(c.input, &*base);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->href(), c.href);
  }
  const auto opaque = url::parse("about:blank");
  EXPECT_FALSE(url::parse("page", &*opaque).has_value());
  EXPECT_EQ(url::parse("#f", &*opaque)->href(), "about:blank#f");
}

// Each invalid sequence reads as U+FFFD (the Encoding Standard's maximal subparts), then is
// percent-encoded like any other code point.
TEST(UrlParserTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string_view input;
    std::string_view href;
  };
  const Case cases[] = {
      {"https://ziru.example/\xFF", "https://ziru.example/%EF%BF%BD"},
      {"https://ziru.example/\xC3", "https://ziru.example/%EF%BF%BD"},
      {"https://ziru.example/?\xE2\x82", "https://ziru.example/?%EF%BF%BD"},
      {"https://ziru.example/#\xF0\x9F\x98", "https://ziru.example/#%EF%BF%BD"},
      {"https://ziru.example/\xED\xA0\x80", "https://ziru.example/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://ziru.example/\xC0\xAF", "https://ziru.example/%EF%BF%BD%EF%BF%BD"},
      {"https://ziru.example/\xC3\xA9", "https://ziru.example/%C3%A9"},
      {"x:\xFF", "x:%EF%BF%BD"},
      {std::string_view("https://ziru.example/\0x", 23), "https://ziru.example/%00x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    const auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->href(), c.href);
  }
}

// The entry point URL Pattern's canonicalisation uses: one component parsed into a dummy URL.
TEST(UrlParserTest, StateOverrideParsesOneComponent) {
  url::Url target = *url::parse("https://ziru.example/");

  EXPECT_TRUE(url::basic_parse("8080", nullptr, target, url::State::Port));
  EXPECT_EQ(target.port_text(), "8080");
  EXPECT_TRUE(url::basic_parse("443", nullptr, target, url::State::Port));
  EXPECT_EQ(target.port_text(), "") << "the default port is stored as null";
  EXPECT_FALSE(url::basic_parse("x", nullptr, target, url::State::Port));

  EXPECT_TRUE(url::basic_parse("App.Ziru.Example", nullptr, target, url::State::Hostname));
  EXPECT_EQ(target.hostname(), "app.ziru.example");
  EXPECT_FALSE(url::basic_parse("a:1", nullptr, target, url::State::Hostname));
  EXPECT_TRUE(url::basic_parse("b.example:99", nullptr, target, url::State::Host));
  EXPECT_EQ(target.host_text(), "b.example:99");

  // A special URL cannot become a non-special one: the parser returns without a change.
  EXPECT_TRUE(url::basic_parse("foo:", nullptr, target, url::State::SchemeStart));
  EXPECT_EQ(target.scheme, "https");
  EXPECT_TRUE(url::basic_parse("WSS:", nullptr, target, url::State::SchemeStart));
  EXPECT_EQ(target.scheme, "wss");

  url::Url dummy;
  EXPECT_TRUE(url::basic_parse("/a/../b c?d", nullptr, dummy, url::State::PathStart));
  EXPECT_EQ(dummy.path_text(), "/b%20c%3Fd");
  dummy = url::Url{};
  dummy.query.emplace();
  EXPECT_TRUE(url::basic_parse("a b#c'", nullptr, dummy, url::State::Query));
  EXPECT_EQ(*dummy.query, "a%20b%23c'");
  dummy = url::Url{};
  dummy.has_opaque_path = true;
  EXPECT_TRUE(url::basic_parse("x y\x01", nullptr, dummy, url::State::OpaquePath));
  EXPECT_EQ(dummy.opaque_path, "x y%01");
}

TEST(UrlParserTest, PercentEncodeSets) {
  struct Case {
    std::string_view input;
    url::EncodeSet set;
    bool space_as_plus;
    std::string_view output;
  };
  const Case cases[] = {
      {"a b\"#<>`é", url::EncodeSet::C0Control, false, "a b\"#<>`%C3%A9"},
      {"a b\"#<>`?", url::EncodeSet::Fragment, false, "a%20b%22#%3C%3E%60?"},
      {"a b\"#<>'?", url::EncodeSet::Query, false, "a%20b%22%23%3C%3E'?"},
      {"'", url::EncodeSet::SpecialQuery, false, "%27"},
      {"?^`{}/", url::EncodeSet::Path, false, "%3F%5E%60%7B%7D/"},
      {"/:;=@[\\]|", url::EncodeSet::Userinfo, false, "%2F%3A%3B%3D%40%5B%5C%5D%7C"},
      {"$%&+,", url::EncodeSet::Component, false, "%24%25%26%2B%2C"},
      {"a b!'()~*", url::EncodeSet::FormUrlencoded, true, "a+b%21%27%28%29%7E*"},
      {"\xFF", url::EncodeSet::C0Control, false, "%EF%BF%BD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(url::utf8_percent_encode(c.input, c.set, c.space_as_plus), c.output);
  }
  EXPECT_EQ(url::percent_decode("%41%zz%4"), "A%zz%4");
}

TEST(UrlParserTest, HostParserKinds) {
  EXPECT_EQ(url::parse_host("Ziru.Example", false)->kind, url::Host::Kind::Domain);
  EXPECT_EQ(url::parse_host("Ziru.Example", true)->serialize(), "Ziru.Example");
  EXPECT_EQ(url::parse_host("0300.0250.0.1", false)->serialize(), "192.168.0.1");
  EXPECT_EQ(url::parse_host("[1:0:0:2:0:0:0:3]", false)->serialize(), "[1:0:0:2::3]");
  EXPECT_EQ(url::parse_host("[::ffff:192.0.2.1]", false)->serialize(), "[::ffff:c000:201]");
  EXPECT_EQ(url::parse_host("", true)->kind, url::Host::Kind::Empty);
  EXPECT_FALSE(url::parse_host("a b", true).has_value());
  EXPECT_FALSE(url::parse_host("1.2.3.4.5", false).has_value());
  EXPECT_EQ(url::domain_to_ascii("EXAMPLE.com", false), "example.com");
  EXPECT_EQ(url::domain_to_ascii("-ziru-.example", false), "-ziru-.example");
  EXPECT_FALSE(url::domain_to_ascii("a%b", false).has_value());
  EXPECT_TRUE(url::is_special_scheme("wss"));
  EXPECT_FALSE(url::is_special_scheme("blob"));
  EXPECT_EQ(url::default_port("ftp"), 21);
  EXPECT_FALSE(url::default_port("file").has_value());
}

}  // namespace
