// Conformance of the URL parser with the web-platform-tests data in tests/data/wpt/:
// urltestdata.json (parsing and every getter), toascii.json and IdnaTestV2.json (domain to ASCII,
// through the parser and through the host setter's state override). Each entry is one named case.
// Cases that cannot pass here are listed with their reason in kExpectedFailures; such a case that
// starts passing fails, so the list stays honest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/url.hpp"
#include "wpt_data.hpp"

namespace {

namespace url = shell::url;
using nlohmann::json;

struct ExpectedFailure {
  std::string_view file;
  std::string_view input;
  std::string_view reason;
};

// Inputs that fail for a reason outside this parser; keep the reason specific.
constexpr ExpectedFailure kExpectedFailures[] = {
#include "url_wpt_expected_failures.inc"
};

std::optional<std::string_view> expected_failure(std::string_view file, std::string_view input) {
  for (const auto& entry : kExpectedFailures) {
    if (entry.file == file && entry.input == input) return entry.reason;
  }
  return std::nullopt;
}

bool is_surrogate_escape(std::string_view text, size_t at, char first, char last) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
  const char c2 = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 2])));
  const char c3 = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 3])));
  return c2 == 'd' && c3 >= first && c3 <= last;
}

// The data holds strings with lone surrogates ("a\ud900z"), which are not UTF-8 and which the JSON
// reader rejects. The URL constructor takes a scalar-value string, so a browser sees U+FFFD there;
// so do we.
std::string replace_lone_surrogates(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out.append(text, i, 2);
      i += 2;
    } else if (is_surrogate_escape(text, i, '8', 'b') &&
               is_surrogate_escape(text, i + 6, 'c', 'f')) {
      out.append(text, i, 12);
      i += 12;
    } else if (is_surrogate_escape(text, i, '8', 'f')) {
      out += "\\ufffd";
      i += 6;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// A file that is missing or not JSON gives no cases; AllFilesAreLoaded names its path.
json load(const char* name) {
  std::optional<std::string> text = ziru_test::read_wpt_file(name);
  if (!text) return json::array();
  return json::parse(replace_lone_surrogates(std::move(*text)), nullptr,
                     /*allow_exceptions=*/false);
}

struct Case {
  std::string file;
  size_t index = 0;
  json data;
};

// Names the case in gtest's own messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.file << " entry " << c.index << ": " << c.data.dump();
}

std::vector<Case> load_cases(const char* file) {
  std::vector<Case> cases;
  const json entries = load(file);
  if (!entries.is_array()) return cases;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].is_object()) cases.push_back({file, i, entries[i]});
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return "entry_" + std::to_string(info.param.index);
}

// Pass / fail / expected-failure counts of one data file, printed when its suite ends.
struct Totals {
  int passed = 0;
  int failed = 0;
  int expected = 0;
  void print(const char* file) const {
    std::printf("[ totals   ] %s: %d passed, %d failed, %d expected failures\n", file, passed,
                failed, expected);
  }
};

// Records the outcome of one case, given what did not match ("" when everything did).
void report(Totals& totals, const Case& c, std::string_view input, const std::string& mismatch) {
  if (const auto reason = expected_failure(c.file, input)) {
    if (mismatch.empty()) {
      ++totals.failed;
      ADD_FAILURE() << "expected failure now passes; remove it from the table: \"" << input
                    << "\" (" << *reason << ")";
    } else {
      ++totals.expected;
    }
    return;
  }
  if (mismatch.empty()) {
    ++totals.passed;
  } else {
    ++totals.failed;
    ADD_FAILURE() << c.file << " entry " << c.index << ", input \"" << input << "\":\n" << mismatch;
  }
}

void compare(std::string& mismatch, std::string_view what, const std::string& actual,
             const json& expected) {
  if (!expected.is_string()) return;
  if (actual != expected.get<std::string>()) {
    mismatch += "  " + std::string(what) + ": got \"" + actual + "\", want \"" +
                expected.get<std::string>() + "\"\n";
  }
}

// --- urltestdata.json ---------------------------------------------------------------------------

class UrlTestData : public ::testing::TestWithParam<Case> {
 public:
  static void TearDownTestSuite() { totals().print("urltestdata.json"); }
  static Totals& totals() {
    static Totals instance;
    return instance;
  }
};

std::string check_url_case(const json& data) {
  const std::string input = data.value("input", "");
  std::optional<url::Url> base;
  if (data.contains("base") && data["base"].is_string()) {
    base = url::parse(data["base"].get<std::string>());
    if (!base) {
      return data.value("failure", false) ? "" : "  base did not parse\n";
    }
  }
  const auto parsed = url::parse(input, base ? &*base : nullptr);
  if (data.value("failure", false)) {
    return parsed ? "  parsed to \"" + parsed->href() + "\", want failure\n" : "";
  }
  if (!parsed) return "  failed to parse, want \"" + data.value("href", "") + "\"\n";
  std::string mismatch;
  compare(mismatch, "href", parsed->href(), data["href"]);
  compare(mismatch, "protocol", parsed->protocol(), data["protocol"]);
  compare(mismatch, "username", parsed->username, data["username"]);
  compare(mismatch, "password", parsed->password, data["password"]);
  compare(mismatch, "host", parsed->host_text(), data["host"]);
  compare(mismatch, "hostname", parsed->hostname(), data["hostname"]);
  compare(mismatch, "port", parsed->port_text(), data["port"]);
  compare(mismatch, "pathname", parsed->pathname(), data["pathname"]);
  compare(mismatch, "search", parsed->search(), data["search"]);
  compare(mismatch, "hash", parsed->hash(), data["hash"]);
  if (data.contains("origin")) compare(mismatch, "origin", parsed->origin(), data["origin"]);
  // The serialization must read back as itself.
  const auto reparsed = url::parse(parsed->href());
  if (!reparsed) {
    mismatch += "  href does not parse again\n";
  } else {
    compare(mismatch, "href after a round trip", reparsed->href(), json(parsed->href()));
  }
  return mismatch;
}

TEST_P(UrlTestData, ParsesAsExpected) {
  const Case& c = GetParam();
  report(totals(), c, c.data.value("input", ""), check_url_case(c.data));
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(load_cases("urltestdata.json")),
                         case_name);

// --- toascii.json and IdnaTestV2.json ------------------------------------------------------------

// The upstream harness: "https://<input>/x" parses to host <output> (or fails when output is null).
std::string check_to_ascii_through_parser(const std::string& input, const json& output) {
  const auto parsed = url::parse("https://" + input + "/x");
  if (output.is_null()) {
    return parsed ? "  parsed to \"" + parsed->href() + "\", want failure\n" : "";
  }
  if (!parsed) return "  failed to parse, want host \"" + output.get<std::string>() + "\"\n";
  std::string mismatch;
  compare(mismatch, "host", parsed->host_text(), output);
  compare(mismatch, "hostname", parsed->hostname(), output);
  compare(mismatch, "pathname", parsed->pathname(), json("/x"));
  compare(mismatch, "href", parsed->href(), json("https://" + output.get<std::string>() + "/x"));
  return mismatch;
}

// The host and hostname setters on "https://x/x" run the parser with a state override; a failure
// leaves the URL as it was.
std::string check_to_ascii_through_setters(const std::string& input, const json& output) {
  std::string mismatch;
  for (const url::State state : {url::State::Host, url::State::Hostname}) {
    auto target = url::parse("https://x/x");
    url::basic_parse(input, nullptr, *target, state);
    const std::string want = output.is_null() ? "x" : output.get<std::string>();
    compare(
        mismatch,
        state == url::State::Host ? "host after setting host" : "hostname after setting hostname",
        target->hostname(), json(want));
  }
  return mismatch;
}

class ToAsciiTestData : public ::testing::TestWithParam<Case> {
 public:
  static void TearDownTestSuite() { totals().print("toascii.json"); }
  static Totals& totals() {
    static Totals instance;
    return instance;
  }
};

TEST_P(ToAsciiTestData, HostIsConverted) {
  const Case& c = GetParam();
  const std::string input = c.data.value("input", "");
  std::string mismatch = check_to_ascii_through_parser(input, c.data["output"]);
  mismatch += check_to_ascii_through_setters(input, c.data["output"]);
  report(totals(), c, input, mismatch);
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAsciiTestData, ::testing::ValuesIn(load_cases("toascii.json")),
                         case_name);

class IdnaTestData : public ::testing::TestWithParam<Case> {
 public:
  static void TearDownTestSuite() { totals().print("IdnaTestV2.json"); }
  static Totals& totals() {
    static Totals instance;
    return instance;
  }
};

TEST_P(IdnaTestData, HostIsConverted) {
  const Case& c = GetParam();
  const std::string input = c.data.value("input", "");
  // As upstream: an empty input cannot go through the URL constructor.
  if (input.empty()) GTEST_SKIP() << "empty input";
  report(totals(), c, input, check_to_ascii_through_parser(input, c.data["output"]));
}

INSTANTIATE_TEST_SUITE_P(Wpt, IdnaTestData, ::testing::ValuesIn(load_cases("IdnaTestV2.json")),
                         case_name);

// --- the data and the table themselves -----------------------------------------------------------

TEST(UrlWptDataTest, AllFilesAreLoaded) {
  const std::pair<const char*, size_t> kFiles[] = {
      {"urltestdata.json", 869u}, {"toascii.json", 87u}, {"IdnaTestV2.json", 2671u}};
  for (const auto& [file, count] : kFiles) {
    const std::string path = ziru_test::wpt_path(file);
    if (!ziru_test::read_wpt_file(file)) {
      ADD_FAILURE() << "cannot read the conformance data file " << path;
      continue;
    }
    EXPECT_TRUE(load(file).is_array()) << path << " is not a JSON array";
    EXPECT_EQ(load_cases(file).size(), count) << path;
  }
}

// An entry whose input no longer occurs in its file is stale and would hide nothing.
TEST(UrlWptDataTest, EveryExpectedFailureNamesAnExistingCase) {
  std::map<std::string, std::vector<Case>> files;
  for (const char* file : {"urltestdata.json", "toascii.json", "IdnaTestV2.json"}) {
    files[file] = load_cases(file);
  }
  for (const auto& entry : kExpectedFailures) {
    const auto& cases = files[std::string(entry.file)];
    const bool found = std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
      return c.data.value("input", "") == entry.input;
    });
    EXPECT_TRUE(found) << entry.file << ": \"" << entry.input << "\"";
    EXPECT_FALSE(entry.reason.empty()) << entry.input;
  }
}

}  // namespace
