// https://urlpattern.spec.whatwg.org/#tokenizing
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace shell::urlpattern {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
  kOpen,
  kClose,
  kRegexp,
  kName,
  kChar,
  kEscapedChar,
  kOtherModifier,
  kAsterisk,
  kEnd,
  kInvalidChar,
};

// https://urlpattern.spec.whatwg.org/#token
struct Token {
  TokenType type = TokenType::kInvalidChar;
  std::size_t index = 0;  // in code points of the input
  std::string value;      // UTF-8
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { kStrict, kLenient };

// https://urlpattern.spec.whatwg.org/#tokenize
// Under the strict policy a tokenizing error is an Error; under the lenient one it yields an
// invalid-char token. `input` is given as code points.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace shell::urlpattern
