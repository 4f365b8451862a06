#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "shell/acl.hpp"

namespace {

using shell::acl::ScopeValue;
using json = nlohmann::json;
using Kind = ScopeValue::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct KindCase {
  std::string_view name;
  std::string_view text;
  Kind kind;
};

const KindCase kKindCases[] = {
    {"null", "null", Kind::kNull},
    {"true", "true", Kind::kBoolean},
    {"false", "false", Kind::kBoolean},
    {"zero", "0", Kind::kNumber},
    {"negative", "-9223372036854775808", Kind::kNumber},
    {"largest_unsigned_that_fits", "9223372036854775807", Kind::kNumber},
    {"float", "-0.5", Kind::kNumber},
    {"large_float", "1e308", Kind::kNumber},
    {"text", "\"mailto:*\"", Kind::kText},
    {"empty_text", "\"\"", Kind::kText},
    {"list", "[1, \"a\", null]", Kind::kList},
    {"empty_list", "[]", Kind::kList},
    {"map", "{\"url\": \"https://*\"}", Kind::kMap},
    {"empty_map", "{}", Kind::kMap},
};

class ScopeValueKindTest : public ::testing::TestWithParam<KindCase> {};

// Each kind reads from its JSON form and writes back the same JSON.
TEST_P(ScopeValueKindTest, ReadsAndWritesBack) {
  const KindCase& c = GetParam();
  const auto value = ScopeValue::parse(c.text);
  ASSERT_TRUE(value.ok()) << value.error().message;
  EXPECT_EQ(value->kind(), c.kind);
  EXPECT_EQ(value->to_json(), json::parse(c.text));
  // Writing back and reading again gives the same value, integers staying integers.
  const auto again = ScopeValue::from_json(value->to_json());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *value);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScopeValueKindTest, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScopeValueTest, NumbersKeepTheirRepresentation) {
  const auto integer = ScopeValue::parse("1");
  const auto floating = ScopeValue::parse("1.0");
  ASSERT_TRUE(integer.ok());
  ASSERT_TRUE(floating.ok());
  EXPECT_EQ(integer->as_integer(), 1);
  EXPECT_FALSE(integer->as_float().has_value());
  EXPECT_EQ(floating->as_float(), 1.0);
  EXPECT_FALSE(floating->as_integer().has_value());
  // Same kind, different values: a scope compares what the page sent, not its magnitude.
  EXPECT_EQ(integer->kind(), floating->kind());
  EXPECT_NE(*integer, *floating);
  EXPECT_TRUE(floating->to_json().is_number_float());

  const auto top = ScopeValue::from_json(json(std::numeric_limits<std::int64_t>::max()));
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->as_integer(), std::numeric_limits<std::int64_t>::max());
}

TEST(ScopeValueTest, RefusesNonFiniteFloats) {
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    const auto made = ScopeValue::floating(bad);
    ASSERT_FALSE(made.ok());
    EXPECT_THAT(made.error().message, HasSubstr("finite"));
    // A JSON value built in code can hold one; reading it is refused all the same, also nested.
    EXPECT_FALSE(ScopeValue::from_json(json(bad)).ok());
    EXPECT_FALSE(ScopeValue::from_json(json{{"url", "x"}, {"n", json::array({1, bad})}}).ok());
  }
  const auto finite = ScopeValue::floating(std::numeric_limits<double>::max());
  ASSERT_TRUE(finite.ok());
  EXPECT_EQ(finite->as_float(), std::numeric_limits<double>::max());
}

TEST(ScopeValueTest, RefusesWhatIsNoScopeValue) {
  struct Bad {
    std::string_view name;
    json value;
    std::string_view message;
  };
  const Bad cases[] = {
      {"unsigned_beyond_int64", json(std::uint64_t{9223372036854775808u}), "signed 64-bit"},
      {"binary", json::binary({1, 2, 3}), "binary"},
      {"binary_in_map", json{{"data", json::binary({1})}}, "binary"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ScopeValue::from_json(c.value);
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error().message, HasSubstr(c.message));
  }
  for (std::string_view text : {"", "NaN", "Infinity", "[1,", "{\"a\" 1}", "'text'"}) {
    SCOPED_TRACE(text);
    const auto parsed = ScopeValue::parse(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_THAT(parsed.error().message, HasSubstr("invalid JSON"));
  }
}

TEST(ScopeValueTest, ReadsNestedValuesWithMapsInByteOrder) {
  const auto value = ScopeValue::parse(
      R"({"b": [{"url": "tel:*"}, [true, -2, 0.25]], "a": null, "B": {"z": {}, "y": []}})");
  ASSERT_TRUE(value.ok()) << value.error().message;
  const ScopeValue::Map* map = value->as_map();
  ASSERT_NE(map, nullptr);
  std::vector<std::string> keys;
  for (const auto& [key, member] : *map) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("B", "a", "b"));

  EXPECT_TRUE(map->at("a").is_null());
  const ScopeValue::List* list = map->at("b").as_list();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], ScopeValue::map({{"url", ScopeValue::text("tel:*")}}));
  EXPECT_EQ((*list)[1], ScopeValue::list({ScopeValue::boolean(true), ScopeValue::integer(-2),
                                          *ScopeValue::floating(0.25)}));
  EXPECT_EQ(*map->at("B").as_map()->at("z").as_map(), ScopeValue::Map{});

  // Accessors of another kind answer empty, not with a converted value.
  EXPECT_EQ(map->at("a").as_text(), nullptr);
  EXPECT_FALSE(map->at("b").as_boolean().has_value());
  EXPECT_EQ(list->at(0).as_list(), nullptr);
}

std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ScopeValueTest, BoundsTheNestingDepth) {
  const auto deepest = ScopeValue::parse(nested_arrays(ScopeValue::kMaxDepth));
  ASSERT_TRUE(deepest.ok()) << deepest.error().message;
  EXPECT_EQ(deepest->to_json(), json::parse(nested_arrays(ScopeValue::kMaxDepth)));

  const auto too_deep = ScopeValue::parse(nested_arrays(ScopeValue::kMaxDepth + 1));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_THAT(too_deep.error().message, HasSubstr("nested deeper"));
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(ScopeValue::parse(nested_arrays(100000)).ok());
}

}  // namespace
