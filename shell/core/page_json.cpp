#include "shell/page_json.hpp"

#include <string>

namespace shell {

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // Unbalanced text is the parser's to refuse; it never makes the count go deeper.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

Result<nlohmann::json> parse_page_json(std::string_view text) {
  if (!json_depth_within(text)) {
    return make_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  // No exceptions cross our API: a parse error comes back as a discarded value.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return make_error("not valid JSON");
  return value;
}

}  // namespace shell
