// One compiled component of a URL pattern (https://urlpattern.spec.whatwg.org/#component).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "shell/url_pattern.hpp"
#include "urlpattern/pattern_parser.hpp"
#include "urlpattern/regexp.hpp"

namespace shell::urlpattern {

class Component {
 public:
  // https://urlpattern.spec.whatwg.org/#compile-a-component
  static Result<Component> compile(std::string_view input, EncodingCallback encoding_callback,
                                   const PatternOptions& options);

  const std::string& pattern_string() const { return pattern_string_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

  // Whether the component's regular expression matches `input`.
  bool test(std::string_view input) const;
  // https://urlpattern.spec.whatwg.org/#create-a-component-match-result, or nullopt when the
  // regular expression does not match.
  std::optional<ComponentResult> exec(std::string_view input) const;

  // https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
  bool matches_special_scheme() const;

 private:
  Component() = default;

  std::string pattern_string_;
  Regexp regular_expression_;
  std::vector<std::string> group_name_list_;
  bool has_regexp_groups_ = false;

  // OPTIMIZATION: the standard allows matching without the regular expression where the result is
  // the same. A case-sensitive component of only fixed text and plain "*" wildcards (what origin
  // patterns such as "https://*.example/*" consist of) is matched as literal pieces between
  // wildcards. `literals_` holds the pieces; `wildcard_before_` says whether a wildcard precedes
  // each piece, `wildcard_after_` whether one ends the pattern.
  bool simple_ = false;
  std::vector<std::string> literals_;
  std::vector<bool> wildcard_before_;
  bool wildcard_after_ = false;
  bool simple_test(std::string_view input) const;
};

}  // namespace shell::urlpattern
