// Semantic versions, Semantic Versioning 2.0.0: https://semver.org/spec/v2.0.0.html
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/result.hpp"

namespace shell {

// A pre-release identifier: a number when it is all digits, else its text.
// The variant's own order is the one precedence needs (semver.org, item 11.4): numbers compare
// numerically, text in ASCII order, and a number ranks below any text.
using Prerelease = std::variant<std::uint64_t, std::string>;

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<Prerelease> pre;
  std::vector<std::string> build;

  // "major.minor.patch", then "-" and the pre-release identifiers, then "+" and the build
  // metadata, each list joined by dots.
  std::string to_string() const;

  // Exact equality, build metadata included.
  friend bool operator==(const Version&, const Version&) = default;
  // Precedence (semver.org, item 11). Build metadata does not take part, so versions that
  // differ only in it are equivalent but not equal: hence a weak ordering.
  friend std::weak_ordering operator<=>(const Version& a, const Version& b);
};

// Parses the whole text as a version. Numeric identifiers have no leading zeros and must fit in
// 64 bits; identifiers are non-empty runs of [0-9A-Za-z-]. The error says what is wrong and where.
Result<Version> parse_version(std::string_view text);

}  // namespace shell
