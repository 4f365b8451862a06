#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shell/access_table.hpp"

namespace {

using shell::acl::RemoteOrigin;

struct WideningCase {
  std::string_view source;
  std::string_view pathname, search, hash;
};

// Parts the text leaves open, or writes empty, or as a bare "/", become wildcards; parts it writes
// out stay as written.
constexpr WideningCase kWidening[] = {
    {"https://ziru.example/*", "/*", "*", "*"},
    {"https://*.ziru.example/*", "/*", "*", "*"},
    {"https://ziru.example", "*", "*", "*"},
    {"https://ziru.example/", "*", "*", "*"},
    {"https://ziru.example/?#", "*", "*", "*"},
    {"https://ziru.example/app?x=1", "/app", "x=1", "*"},
    {"https://ziru.example/app#top", "/app", "*", "top"},
};

TEST(RemoteOriginTest, OpenPartsBecomeWildcards) {
  for (const WideningCase& c : kWidening) {
    SCOPED_TRACE(c.source);
    auto origin = RemoteOrigin::compile(c.source);
    ASSERT_TRUE(origin.ok()) << origin.error().message;
    EXPECT_EQ(origin->source, c.source);
    EXPECT_EQ(origin->pattern.pathname(), c.pathname);
    EXPECT_EQ(origin->pattern.search(), c.search);
    EXPECT_EQ(origin->pattern.hash(), c.hash);
    EXPECT_EQ(origin->pattern.hostname(), c.source.substr(8, c.source.find_first_of("/?#", 8) - 8));
  }
}

// A widened pattern still matches as its text reads: the host stays fixed.
TEST(RemoteOriginTest, AWidenedHostOnlyPatternMatchesEveryPageOfThatHost) {
  auto origin = RemoteOrigin::compile("https://ziru.example/");
  ASSERT_TRUE(origin.ok()) << origin.error().message;
  for (const char* url : {"https://ziru.example/", "https://ziru.example/deep/page?q=1#frag"}) {
    auto matched = origin->pattern.test(std::string(url));
    ASSERT_TRUE(matched.ok()) << url;
    EXPECT_TRUE(*matched) << url;
  }
  for (const char* url : {"https://other.example/", "http://ziru.example/"}) {
    auto matched = origin->pattern.test(std::string(url));
    ASSERT_TRUE(matched.ok()) << url;
    EXPECT_FALSE(*matched) << url;
  }
}

TEST(RemoteOriginTest, AMalformedPatternIsAnErrorNamingIt) {
  auto origin = RemoteOrigin::compile("https://ziru.example/(");
  ASSERT_FALSE(origin.ok());
  EXPECT_THAT(origin.error().message, ::testing::HasSubstr("https://ziru.example/("));
}

}  // namespace
