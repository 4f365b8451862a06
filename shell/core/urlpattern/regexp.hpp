// The regular expressions URL Pattern generates, run on GLib's GRegex (PCRE2).
//
// The standard writes ECMAScript expressions compiled with the "v" flag; PCRE2 differs in a few
// places, so each expression is translated first (see translate_ecmascript_regexp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

struct _GRegex;

namespace shell::urlpattern {

// Translates an ECMAScript "v"-flag pattern into PCRE2 syntax with the same meaning:
// "\u{...}" and "\uXXXX" escapes, "." (which excludes line terminators), "[^]" and "[]", and the
// "v" flag's nested classes with "&&" intersection and "--" subtraction (as lookarounds). Syntax
// that the "v" flag rejects but PCRE2 would accept (a lone "{", "}" or "]", unescaped class
// punctuators) is an error here, as it is in ECMAScript.
Result<std::string> translate_ecmascript_regexp(std::string_view pattern);

class Regexp {
 public:
  // `pattern` is ECMAScript syntax; an invalid one is an error with the engine's message.
  static Result<Regexp> compile(std::string_view pattern, bool ignore_case);

  // https://tc39.es/ecma262/#sec-regexpbuiltinexec, reduced to what URL Pattern reads: whether
  // `input` matches and, when `groups` is given, the value of each capture group (1 to n), empty
  // for a group that did not participate.
  bool exec(std::string_view input, std::vector<std::optional<std::string>>* groups) const;

 private:
  struct Deleter {
    void operator()(_GRegex* regex) const;
  };
  std::unique_ptr<_GRegex, Deleter> regex_;
};

}  // namespace shell::urlpattern
