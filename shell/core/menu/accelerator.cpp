#include <cctype>
#include <string>

#include "shell/menu.hpp"

namespace shell {

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator result;
  while (!text.empty()) {
    // The key itself may be "+", so only a "+" that is not the last character separates.
    std::size_t plus = text.find('+', 1);
    std::string_view token = text.substr(0, plus);
    const bool separated = plus != std::string_view::npos;
    text = separated ? text.substr(plus + 1) : std::string_view{};
    if (separated && text.empty()) return std::nullopt;  // "Ctrl+" names no key
    const bool last = !separated;
    if (!last) {
      if (token == "CmdOrCtrl" || token == "CommandOrControl" || token == "Ctrl" ||
          token == "Control" || token == "Cmd" || token == "Command") {
        result.ctrl = true;
      } else if (token == "Shift") {
        result.shift = true;
      } else if (token == "Alt" || token == "Option") {
        result.alt = true;
      } else {
        return std::nullopt;
      }
    } else {
      if (token.empty()) return std::nullopt;
      result.key = std::string(token);
    }
  }
  if (result.key.empty()) return std::nullopt;
  return result;
}

}  // namespace shell
