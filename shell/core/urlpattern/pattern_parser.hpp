// Pattern strings: parsing into a part list, and generating a regular expression and a normalized
// pattern string from it (https://urlpattern.spec.whatwg.org/#pattern-strings).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/result.hpp"

namespace shell::urlpattern {

// https://urlpattern.spec.whatwg.org/#part
struct Part {
  enum class Type { kFixedText, kRegexp, kSegmentWildcard, kFullWildcard };
  enum class Modifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

  Type type = Type::kFixedText;
  std::string value;
  Modifier modifier = Modifier::kNone;
  std::string name;
  std::string prefix;
  std::string suffix;
};
using PartList = std::vector<Part>;

// https://urlpattern.spec.whatwg.org/#options
// The delimiter and prefix code points are ASCII or absent ('\0').
struct PatternOptions {
  char delimiter_code_point = '\0';
  char prefix_code_point = '\0';
  bool ignore_case = false;
};

// https://urlpattern.spec.whatwg.org/#default-options and its siblings
inline constexpr PatternOptions kDefaultOptions{};
inline constexpr PatternOptions kHostnameOptions{'.', '\0', false};
inline constexpr PatternOptions kPathnameOptions{'/', '/', false};

// https://urlpattern.spec.whatwg.org/#encoding-callback
using EncodingCallback = Result<std::string> (*)(std::string_view input);

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<PartList> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                      EncodingCallback encoding_callback);

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
// The expression is in ECMAScript syntax ("v" flag); see regexp.hpp for running it.
std::pair<std::string, std::vector<std::string>> generate_regular_expression_and_name_list(
    const PartList& part_list, const PatternOptions& options);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const PartList& part_list, const PatternOptions& options);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view input);

}  // namespace shell::urlpattern
