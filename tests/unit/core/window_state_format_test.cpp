// The window-state file's text: which files are taken, which are ignored whole, and the exact
// pretty form that is written.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/window_state.hpp"

namespace shell::window_state {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// A well-formed record with every member, in file order.
Members valid_members() {
  return {{"width", "800"},
          {"height", "600"},
          {"x", "10"},
          {"y", "20"},
          {"prev_x", "5"},
          {"prev_y", "6"},
          {"maximized", "false"},
          {"visible", "true"},
          {"decorated", "true"},
          {"fullscreen", "false"}};
}

std::string object_text(const Members& members) {
  std::string text = "{";
  for (const auto& [name, value] : members) {
    if (text.size() > 1) text += ",";
    text += "\"" + name + "\":" + value;
  }
  return text + "}";
}

std::string file_with(const Members& record) {
  return "{\"main\":" + object_text(record) + "}";
}

Members with(std::string name, std::string value) {
  Members members = valid_members();
  for (auto& member : members) {
    if (member.first == name) member.second = value;
  }
  return members;
}

Members without(const std::string& name) {
  Members members = valid_members();
  std::erase_if(members, [&](const auto& m) { return m.first == name; });
  return members;
}

Members plus(std::string name, std::string value) {
  Members members = valid_members();
  members.emplace_back(std::move(name), std::move(value));
  return members;
}

const WindowRecord kValid{800, 600, 10, 20, 5, 6, false, true, true, false};

TEST(WindowStateParse, TakesWellFormedFiles) {
  struct Case {
    const char* name;
    std::string text;
    Table expected;
  };
  WindowRecord extremes = kValid;
  extremes.width = 4294967295u;
  extremes.height = 0;
  extremes.x = -2147483648;
  extremes.y = 2147483647;
  const std::vector<Case> cases = {
      {"empty object", "{}", {}},
      {"whitespace around", " \n\t{ }\r\n ", {}},
      {"one record", file_with(valid_members()), {{"main", kValid}}},
      {"members in any order",
       "{\"main\":{\"fullscreen\":false,\"decorated\":true,\"visible\":true,\"maximized\":false,"
       "\"prev_y\":6,\"prev_x\":5,\"y\":20,\"x\":10,\"height\":600,\"width\":800}}",
       {{"main", kValid}}},
      {"range limits",
       "{\"main\":" +
           object_text({{"width", "4294967295"},
                        {"height", "0"},
                        {"x", "-2147483648"},
                        {"y", "2147483647"},
                        {"prev_x", "5"},
                        {"prev_y", "6"},
                        {"maximized", "false"},
                        {"visible", "true"},
                        {"decorated", "true"},
                        {"fullscreen", "false"}}) +
           "}",
       {{"main", extremes}}},
      {"unknown members of every kind skipped",
       "{\"main\":" + object_text(plus("note", "{\"a\":[1,{\"width\":\"x\"}],\"b\":null}")) + "}",
       {{"main", kValid}}},
      {"unknown scalars skipped, even repeated",
       "{\"main\":" +
           object_text({{"extra", "1.5"},
                        {"extra", "\"text\""},
                        {"width", "800"},
                        {"height", "600"},
                        {"x", "10"},
                        {"y", "20"},
                        {"prev_x", "5"},
                        {"prev_y", "6"},
                        {"maximized", "false"},
                        {"visible", "true"},
                        {"decorated", "true"},
                        {"fullscreen", "false"},
                        {"z", "null"},
                        {"list", "[]"},
                        {"flag", "true"}}) +
           "}",
       {{"main", kValid}}},
      {"two labels",
       "{\"main\":" + object_text(valid_members()) +
           ",\"ziru-1\":" + object_text(with("maximized", "true")) + "}",
       {{"main", kValid},
        {"ziru-1",
         [] {
           WindowRecord r = kValid;
           r.maximized = true;
           return r;
         }()}}},
      {"a label named twice keeps its last record",
       "{\"main\":" + object_text(with("x", "1")) + ",\"main\":" + object_text(valid_members()) +
           "}",
       {{"main", kValid}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = parse(c.text);
    ASSERT_TRUE(table.has_value()) << c.text;
    EXPECT_EQ(*table, c.expected) << c.text;
  }
}

TEST(WindowStateParse, IgnoresTheWholeFile) {
  struct Case {
    std::string name;
    std::string text;
  };
  std::vector<Case> cases = {
      {"empty text", ""},
      {"not JSON", "window state"},
      {"cut short", "{\"main\":{\"width\":800"},
      {"trailing comma", "{\"main\":" + object_text(valid_members()) + ",}"},
      {"trailing text", "{} {}"},
      {"comment", "// saved\n{}"},
      {"invalid UTF-8 in a label", "{\"\xff\":" + object_text(valid_members()) + "}"},
      {"top level array", "[]"},
      {"top level null", "null"},
      {"top level number", "1"},
      {"top level string", "\"main\""},
      {"record is an array", "{\"main\":[]}"},
      {"record is a number", "{\"main\":1}"},
      {"record is null", "{\"main\":null}"},
      {"record is a string", "{\"main\":\"{}\"}"},
      {"empty record", "{\"main\":{}}"},
      {"width repeated", file_with(plus("width", "800"))},
      {"fullscreen repeated with another value", file_with(plus("fullscreen", "true"))},
      {"width as text", file_with(with("width", "\"800\""))},
      {"width as boolean", file_with(with("width", "true"))},
      {"width as float 1.0", file_with(with("width", "1.0"))},
      {"x as float with exponent", file_with(with("x", "1e2"))},
      {"prev_y as null", file_with(with("prev_y", "null"))},
      {"height as object", file_with(with("height", "{}"))},
      {"visible as number", file_with(with("visible", "1"))},
      {"maximized as text", file_with(with("maximized", "\"false\""))},
      {"decorated as null", file_with(with("decorated", "null"))},
      {"fullscreen as array", file_with(with("fullscreen", "[false]"))},
      {"width negative", file_with(with("width", "-1"))},
      {"height above u32", file_with(with("height", "4294967296"))},
      {"width above u64", file_with(with("width", "18446744073709551616"))},
      {"x above i32", file_with(with("x", "2147483648"))},
      {"y below i32", file_with(with("y", "-2147483649"))},
      {"prev_x above i64", file_with(with("prev_x", "9223372036854775808"))},
      {"prev_y far below i32", file_with(with("prev_y", "-9223372036854775808"))},
      {"one bad record among good ones", "{\"main\":" + object_text(valid_members()) +
                                             ",\"ziru-1\":" + object_text(without("visible")) +
                                             "}"},
  };
  for (const auto& member : valid_members()) {
    cases.push_back({member.first + " missing", file_with(without(member.first))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse(c.text).has_value()) << c.text;
  }
}

TEST(WindowStateSerialize, WritesThePrettyForm) {
  EXPECT_EQ(serialize({}), "{}");

  WindowRecord main{2720, 1720, 10, -20, 0, 0, false, true, true, false};
  EXPECT_EQ(serialize({{"main", main}}),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 2720,\n"
            "    \"height\": 1720,\n"
            "    \"x\": 10,\n"
            "    \"y\": -20,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");

  WindowRecord child{4294967295u, 0, -2147483648, 2147483647, -1, 1, true, false, false, true};
  EXPECT_EQ(serialize({{"ziru-1", child}, {"main", main}}),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 2720,\n"
            "    \"height\": 1720,\n"
            "    \"x\": 10,\n"
            "    \"y\": -20,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"ziru-1\": {\n"
            "    \"width\": 4294967295,\n"
            "    \"height\": 0,\n"
            "    \"x\": -2147483648,\n"
            "    \"y\": 2147483647,\n"
            "    \"prev_x\": -1,\n"
            "    \"prev_y\": 1,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": true\n"
            "  }\n"
            "}");
}

TEST(WindowStateSerialize, RoundTripsThroughParse) {
  Table table = {
      {"main", {2720, 1720, 10, -20, 3, 4, false, true, true, false}},
      {"ziru-1", {4294967295u, 0, -2147483648, 2147483647, -1, 1, true, false, false, true}},
      {"ziru-2", WindowRecord{}},
      {"quote \" backslash \\ newline \n tab \t bell \x07",
       {1, 2, 3, 4, 5, 6, true, true, true, true}},
      {"fen\xc3\xaatre", {7, 8, 9, 10, 11, 12, false, false, false, false}},
  };
  const std::string text = serialize(table);
  auto back = parse(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(*back, table);
  EXPECT_EQ(serialize(*back), text);
  // Non-ASCII stays as UTF-8; control characters are escaped.
  EXPECT_NE(text.find("fen\xc3\xaatre"), std::string::npos);
  EXPECT_NE(text.find("\\u0007"), std::string::npos);
}

TEST(WindowRecord, DefaultRecordMeansNothingSaved) {
  EXPECT_TRUE(WindowRecord{}.is_default());
  EXPECT_TRUE((WindowRecord{0, 0, 0, 0, 0, 0, false, true, true, false}.is_default()));
  // Any one member off its default value makes a saved record.
  EXPECT_FALSE((WindowRecord{1, 0, 0, 0, 0, 0, false, true, true, false}.is_default()));
  EXPECT_FALSE((WindowRecord{0, 0, 0, 0, 0, -1, false, true, true, false}.is_default()));
  EXPECT_FALSE((WindowRecord{0, 0, 0, 0, 0, 0, true, true, true, false}.is_default()));
  EXPECT_FALSE((WindowRecord{0, 0, 0, 0, 0, 0, false, false, true, false}.is_default()));
  EXPECT_FALSE((WindowRecord{0, 0, 0, 0, 0, 0, false, true, false, false}.is_default()));
  EXPECT_FALSE((WindowRecord{0, 0, 0, 0, 0, 0, false, true, true, true}.is_default()));
}

}  // namespace
}  // namespace shell::window_state
