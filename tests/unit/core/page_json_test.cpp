// The one bound on the nesting of JSON that pages send.
#include "shell/page_json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using shell::kMaxJsonDepth;

std::string nested(int depth, char open = '[', char close = ']', std::string inner = "") {
  return std::string(static_cast<std::size_t>(depth), open) + inner +
         std::string(static_cast<std::size_t>(depth), close);
}

// `depth` levels of objects, each holding the next under "k".
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"k\":";
  text += "1";
  text += std::string(static_cast<std::size_t>(depth), '}');
  return text;
}

struct DepthCase {
  const char* name;
  std::string text;
  bool within;
};

TEST(PageJsonTest, CountsOnlyTheBracketsOutsideStrings) {
  const DepthCase cases[] = {
      {"a scalar", "42", true},
      {"empty text", "", true},
      {"arrays at the limit", nested(kMaxJsonDepth), true},
      {"arrays one over", nested(kMaxJsonDepth + 1), false},
      {"objects at the limit", nested_objects(kMaxJsonDepth), true},
      {"objects one over", nested_objects(kMaxJsonDepth + 1), false},
      {"arrays and objects mixed, one over",
       nested(kMaxJsonDepth / 2, '[', ']', nested_objects(kMaxJsonDepth / 2 + 1)), false},
      {"siblings do not add up",
       "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", true},
      {"brackets inside a string", "[\"" + nested(1000) + "\"]", true},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '[') + "\"]", true},
      {"an escaped backslash closes the string before the brackets",
       "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", false},
      {"a string with a unicode escape of a quote", "[\"\\u0022" + nested(500) + "\"]", true},
      {"closing brackets first do not buy depth", std::string(500, ']') + nested(kMaxJsonDepth + 1),
       false},
      {"150,000 levels", nested(150000), false},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::json_depth_within(c.text), c.within);
  }
}

TEST(PageJsonTest, ParsesWithinTheLimitAndRefusesWithTheReason) {
  const auto deepest = shell::parse_page_json(nested(kMaxJsonDepth));
  ASSERT_TRUE(deepest.ok()) << deepest.error().message;
  const nlohmann::json* inner = &*deepest;
  int levels = 0;
  for (; inner->is_array() && !inner->empty(); inner = &inner->front()) ++levels;
  EXPECT_EQ(levels + 1, kMaxJsonDepth);

  const auto parsed = shell::parse_page_json(R"({"event":"a","payload":["]]]","\"[["]})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed->at("payload").at(1), "\"[[");

  for (const std::string& deep : {nested(kMaxJsonDepth + 1), nested(150000)}) {
    const auto refused = shell::parse_page_json(deep);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "nested deeper than 128 levels");
  }
  const auto invalid = shell::parse_page_json("{not json");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().message, "not valid JSON");
}

}  // namespace
