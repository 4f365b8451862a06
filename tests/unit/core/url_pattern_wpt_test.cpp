// URL Pattern conformance: every case of web-platform-tests' urlpatterntestdata.json, read at test
// time, as one named test each. Field meanings follow the data's README beside the file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/url.hpp"
#include "shell/url_pattern.hpp"
#include "wpt_data.hpp"

namespace {

using nlohmann::json;
using shell::urlpattern::ComponentResult;
using shell::urlpattern::Init;
using shell::urlpattern::Input;
using shell::urlpattern::MatchResult;
using shell::urlpattern::Options;
using shell::urlpattern::UrlPattern;

// Cases that cannot pass here, keyed by their pattern and inputs (as JSON), with the reason.
const std::map<std::string, std::string>& expected_failures() {
  static const std::map<std::string, std::string> kExpectedFailures = {
      {R"([{"pathname":"*{}**?"}] [{"pathname":"foobar"}])",
       "ECMAScript rejects an empty iteration of a quantified group, so in ^(.*)(.*)?$ the second "
       "group stays undefined; PCRE2 lets (.*)? match the empty string and captures \"\""},
  };
  return kExpectedFailures;
}

const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// The data holds lone UTF-16 surrogates ("\ud83d"), which the harness passes through USVString
// conversion: each becomes U+FFFD. JSON parsers refuse them, so they are converted in the text.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto unit_at = [&text](std::size_t pos) -> long {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
    return std::stol(text.substr(pos + 2, 4), nullptr, 16);
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    const long unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long next = unit_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
      out += "\\ufffd";
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\ufffd";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

constexpr const char* kDataFile = "urlpatterntestdata.json";

// No cases when the file is missing or not a JSON array; DataFileIsLoaded then names its path.
const json& test_data() {
  static const json kData = [] {
    std::optional<std::string> text = ziru_test::read_wpt_file(kDataFile);
    if (!text) return json::array();
    json data = json::parse(replace_lone_surrogates(*text), nullptr, /*allow_exceptions=*/false);
    return data.is_array() ? data : json::array();
  }();
  return kData;
}

std::string case_key(const json& entry) {
  return entry["pattern"].dump() + " " + (entry.contains("inputs") ? entry["inputs"].dump() : "");
}

Init init_from_json(const json& object) {
  Init init;
  const auto take = [&object](const char* key, std::optional<std::string>& member) {
    if (object.contains(key)) member = object[key].get<std::string>();
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

Input input_from_json(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return init_from_json(value);
}

json input_to_json(const Input& input) {
  if (const std::string* text = std::get_if<std::string>(&input)) return *text;
  const Init& init = std::get<Init>(input);
  json object = json::object();
  const auto put = [&object](const char* key, const std::optional<std::string>& member) {
    if (member) object[key] = *member;
  };
  put("protocol", init.protocol);
  put("username", init.username);
  put("password", init.password);
  put("hostname", init.hostname);
  put("port", init.port);
  put("pathname", init.pathname);
  put("search", init.search);
  put("hash", init.hash);
  put("baseURL", init.base_url);
  return object;
}

const std::string& pattern_component(const UrlPattern& pattern, const std::string& name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

const ComponentResult& result_component(const MatchResult& result, const std::string& name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// A component of a base URL as the harness reads it (the URL API, without ":", "?" or "#").
std::optional<std::string> base_url_component(const std::string& base_url,
                                              const std::string& name) {
  const std::optional<shell::url::Url> url = shell::url::parse(base_url);
  if (!url) return std::nullopt;
  if (name == "protocol") return url->scheme;
  if (name == "hostname") return url->hostname();
  if (name == "port") return url->port_text();
  if (name == "pathname") return url->pathname();
  if (name == "search") return url->query.value_or("");
  if (name == "hash") return url->fragment.value_or("");
  return std::nullopt;
}

// The expected pattern string of a component the data leaves out (README, "expected_obj").
std::string default_expected_pattern(const json& entry, const std::string& name) {
  const json empty = json::array();
  const json& exactly_empty = entry.value("exactly_empty_components", empty);
  for (const json& component : exactly_empty) {
    if (component == name) return "";
  }
  const json& pattern = entry["pattern"];
  const bool init_given = !pattern.empty() && pattern[0].is_object();
  if (init_given && pattern[0].contains(name)) return pattern[0][name].get<std::string>();
  static const std::vector<std::string> kOrder = {"protocol", "hostname", "port",
                                                  "pathname", "search",   "hash"};
  if (init_given && name != "username" && name != "password") {
    for (const std::string& earlier : kOrder) {
      if (earlier == name) break;
      if (pattern[0].contains(earlier)) return "*";
    }
  }
  std::optional<std::string> base_url;
  if (init_given && pattern[0].contains("baseURL")) base_url = pattern[0]["baseURL"];
  if (pattern.size() > 1 && pattern[1].is_string()) base_url = pattern[1].get<std::string>();
  if (base_url && name != "username" && name != "password") {
    if (std::optional<std::string> value = base_url_component(*base_url, name)) return *value;
  }
  return "*";
}

// Runs one case; returns what went wrong (empty when the case passes).
std::vector<std::string> run_case(const json& entry) {
  std::vector<std::string> problems;
  const auto problem = [&problems](std::string text) { problems.push_back(std::move(text)); };

  // The constructor's arguments: [input], [input, baseURL], [input, options] or all three.
  const json& pattern_args = entry["pattern"];
  Input input = Init{};
  std::optional<std::string> base_url;
  Options options;
  if (!pattern_args.empty()) input = input_from_json(pattern_args[0]);
  for (std::size_t i = 1; i < pattern_args.size(); ++i) {
    if (pattern_args[i].is_string()) base_url = pattern_args[i].get<std::string>();
    if (pattern_args[i].is_object())
      options.ignore_case = pattern_args[i].value("ignoreCase", false);
  }
  // With three arguments the binding takes (input, baseURL, options); options in the middle
  // make the string in last place fail conversion to the options dictionary.
  const bool binding_throws =
      pattern_args.size() == 3 && !(pattern_args[1].is_string() && pattern_args[2].is_object());
  shell::Result<UrlPattern> pattern =
      binding_throws ? shell::Result<UrlPattern>(shell::make_error("argument conversion"))
                     : UrlPattern::create(input, base_url, options);
  const json& expected_obj = entry.value("expected_obj", json());
  if (expected_obj == "error") {
    if (pattern.ok()) problem("the constructor succeeded; it should throw a TypeError");
    return problems;
  }
  if (!pattern.ok()) {
    problem("the constructor failed: " + pattern.error().message);
    return problems;
  }
  for (const std::string name : kComponents) {
    const std::string expected = expected_obj.is_object() && expected_obj.contains(name)
                                     ? expected_obj[name].get<std::string>()
                                     : default_expected_pattern(entry, name);
    const std::string& actual = pattern_component(*pattern, name);
    if (actual != expected) {
      problem(name + " pattern is \"" + actual + "\", expected \"" + expected + "\"");
    }
  }
  if (!entry.contains("inputs")) return problems;

  // The match arguments: [url], [url, base], [init] or [].
  const json& input_args = entry["inputs"];
  Input match_input = Init{};
  std::optional<std::string> match_base;
  if (!input_args.empty()) match_input = input_from_json(input_args[0]);
  if (input_args.size() > 1) match_base = input_args[1].get<std::string>();
  const shell::Result<bool> tested = pattern->test(match_input, match_base);
  const shell::Result<std::optional<MatchResult>> executed = pattern->exec(match_input, match_base);

  const json& expected_match = entry.value("expected_match", json());
  if (expected_match == "error") {
    if (tested.ok()) problem("test() succeeded; it should throw");
    if (executed.ok()) problem("exec() succeeded; it should throw");
    return problems;
  }
  if (!tested.ok() || !executed.ok()) {
    problem("test() or exec() failed: " +
            (tested.ok() ? executed.error() : tested.error()).message);
    return problems;
  }
  const bool should_match = !expected_match.is_null();
  if (*tested != should_match)
    problem(std::string("test() returned ") + (*tested ? "true" : "false"));
  if (executed->has_value() != should_match) {
    problem(std::string("exec() ") + (executed->has_value() ? "matched" : "did not match"));
  }
  if (!should_match || !executed->has_value()) return problems;

  const MatchResult& result = **executed;
  const json expected_inputs =
      expected_match.contains("inputs") ? expected_match["inputs"] : input_args;
  json actual_inputs = json::array();
  for (const Input& each : result.inputs) actual_inputs.push_back(input_to_json(each));
  if (actual_inputs != expected_inputs) {
    problem("inputs are " + actual_inputs.dump() + ", expected " + expected_inputs.dump());
  }
  const json empty = json::array();
  const json& exactly_empty = entry.value("exactly_empty_components", empty);
  for (const std::string name : kComponents) {
    json expected;
    if (expected_match.contains(name)) {
      expected = expected_match[name];
    } else if (std::find(exactly_empty.begin(), exactly_empty.end(), name) != exactly_empty.end()) {
      expected = {{"input", ""}, {"groups", json::object()}};
    } else {
      expected = {{"input", ""}, {"groups", {{"0", ""}}}};
    }
    const ComponentResult& actual = result_component(result, name);
    json actual_json = {{"input", actual.input}, {"groups", json::object()}};
    for (const auto& [group, value] : actual.groups) {
      actual_json["groups"][group] = value ? json(*value) : json();
    }
    if (actual_json != expected) {
      problem(name + " result is " + actual_json.dump() + ", expected " + expected.dump());
    }
  }
  return problems;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

class UrlPatternWpt : public testing::TestWithParam<std::size_t> {};

TEST_P(UrlPatternWpt, Case) {
  const json& entry = test_data()[GetParam()];
  const std::string key = case_key(entry);
  SCOPED_TRACE("case " + key);
  const std::vector<std::string> problems = run_case(entry);
  const auto expected_failure = expected_failures().find(key);
  if (expected_failure != expected_failures().end()) {
    EXPECT_FALSE(problems.empty()) << "an expected failure now passes; remove it from the list ("
                                   << expected_failure->second << ")";
    return;
  }
  EXPECT_TRUE(problems.empty()) << join(problems);
}

INSTANTIATE_TEST_SUITE_P(Data, UrlPatternWpt, testing::Range<std::size_t>(0, test_data().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return "entry_" + std::to_string(info.param);
                         });

TEST(UrlPatternWptTotals, DataFileIsLoaded) {
  ASSERT_TRUE(ziru_test::read_wpt_file(kDataFile).has_value())
      << "cannot read the conformance data file " << ziru_test::wpt_path(kDataFile);
  EXPECT_EQ(test_data().size(), 356u) << ziru_test::wpt_path(kDataFile) << " is not the expected JSON array";
}

// Every expected failure names a case of the data, and the totals go to the log.
TEST(UrlPatternWptTotals, Summary) {
  std::size_t passed = 0, failed = 0, expected = 0;
  std::set<std::string> keys;
  for (const json& entry : test_data()) {
    const std::string key = case_key(entry);
    keys.insert(key);
    const bool ok = run_case(entry).empty();
    if (expected_failures().count(key) != 0) {
      ++expected;
    } else if (ok) {
      ++passed;
    } else {
      ++failed;
    }
  }
  for (const auto& [key, reason] : expected_failures()) {
    EXPECT_EQ(keys.count(key), 1u) << "expected failure names no case: " << key;
  }
  std::printf("urlpatterntestdata.json: %zu cases, %zu passed, %zu failed, %zu expected failures\n",
              test_data().size(), passed, failed, expected);
  EXPECT_EQ(failed, 0u);
}

}  // namespace
