// URL Pattern Standard (https://urlpattern.spec.whatwg.org/): patterns such as
// "https://*.ziru.example/*" compiled once and matched against URLs or component records.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/result.hpp"

namespace shell::urlpattern {

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
// Members default to absent, so designated initializers may name only what they set.
struct Init {
  std::optional<std::string> protocol{}, username{}, password{}, hostname{}, port{}, pathname{},
      search{}, hash{}, base_url{};

  friend bool operator==(const Init&, const Init&) = default;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternoptions
struct Options {
  bool ignore_case = false;
};

// A constructor string ("https://*.example/*") or a record of component patterns.
using Input = std::variant<std::string, Init>;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
// A group that took no part in the match (an unmatched optional group) has no value.
struct ComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct MatchResult {
  std::vector<Input> inputs;
  ComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class Component;  // one compiled component (pattern string, regular expression, group names)

// https://urlpattern.spec.whatwg.org/#urlpattern
// Where the standard throws a TypeError, these return an Error; "no match" is false or nullopt.
// Immutable once created; test and exec may run on several threads at once.
class UrlPattern {
 public:
  static Result<UrlPattern> create(const Input& input, std::optional<std::string> base_url = {},
                                   Options options = {});

  Result<bool> test(const Input& input, std::optional<std::string> base_url = {}) const;
  Result<std::optional<MatchResult>> exec(const Input& input,
                                          std::optional<std::string> base_url = {}) const;

  // The normalized pattern string of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

 private:
  struct Components;
  explicit UrlPattern(std::unique_ptr<Components> components);
  template <bool kWantResult>
  Result<std::optional<MatchResult>> match(const Input& input,
                                           const std::optional<std::string>& base_url) const;

  std::unique_ptr<Components> components_;
};

}  // namespace shell::urlpattern
