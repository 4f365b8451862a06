// JSON that pages send. Pages may nest arrays and objects as deep as they like, and everything
// that walks a JSON value here (serialising, copying, comparing, reading it into menus and scope
// values) does so recursively: each level costs stack. So page JSON is refused past one bound,
// checked on the text before anything is built from it.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "shell/result.hpp"

namespace shell {

// The deepest nesting of arrays and objects that JSON from a page may have: `[]` is one level,
// `[[]]` two. Real descriptions (menus, event payloads, call arguments) stay within a few dozen
// levels; at 128 the deepest recursive walk above stays within a few hundred kilobytes of stack,
// far below the thread stacks it runs on.
inline constexpr int kMaxJsonDepth = 128;

// Whether the JSON text nests arrays and objects no deeper than `limit`. One pass, no recursion;
// brackets inside strings (escaped quotes included) don't count. It does not validate the text:
// the parser does that.
bool json_depth_within(std::string_view text, int limit = kMaxJsonDepth);

// Parses JSON text from a page, whose nesting is checked first. Fails with "nested deeper than
// 128 levels" or "not valid JSON".
Result<nlohmann::json> parse_page_json(std::string_view text);

}  // namespace shell
