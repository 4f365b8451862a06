// https://urlpattern.spec.whatwg.org/#constructor-string-parsing
#pragma once

#include <string_view>

#include "shell/result.hpp"
#include "shell/url_pattern.hpp"

namespace shell::urlpattern {

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
// Splits a constructor string such as "https://*.example:8080/a/*?q#h" into component patterns.
Result<Init> parse_constructor_string(std::string_view input);

}  // namespace shell::urlpattern
