// Build-time generator of the page-side scripts: fills the command keys into the scripts of
// shell/js/ and writes a C++ source that holds the finished texts.
//
//   page_scripts <output.cpp> <core.js> <notification.js> <opener.js> <window_state.js>
//                <opener_links.js>
//
// The first four are the page-side API scripts, in the order pages run them; the last is the URL
// opener's link-click script. In a script, __KEY(module/command)__ becomes that command's key as a
// JavaScript string, and __KEYS(module)__ an array of every key of the module. Both are checked
// against the command table, so a misspelt command stops the build instead of failing in a page.
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands.hpp"

namespace {

namespace commands = shell::commands;

constexpr std::string_view kKeyOpen = "__KEY(";
constexpr std::string_view kKeysOpen = "__KEYS(";
constexpr std::string_view kClose = ")__";
// Ends the raw string literals of the output; a script that contains it is refused.
constexpr std::string_view kDelimiter = "page_js";

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Joins texts by appending each to the end. (A literal put before a temporary string, as in
// `"(" + std::string(text)`, makes GCC 12 at -O3 report an overlapping copy, -Wrestrict.)
std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  return out;
}

std::string quoted(std::string_view text) { return concat({"\"", text, "\""}); }

std::optional<std::string> key_literal(std::string_view reference) {
  std::size_t slash = reference.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const commands::Module* module = commands::find_module_by_short_name(reference.substr(0, slash));
  if (module == nullptr ||
      commands::find_command(*module, reference.substr(slash + 1)) == nullptr) {
    return std::nullopt;
  }
  return quoted(commands::command_key(*module, reference.substr(slash + 1)));
}

std::optional<std::string> keys_literal(std::string_view short_name) {
  const commands::Module* module = commands::find_module_by_short_name(short_name);
  if (module == nullptr) return std::nullopt;
  std::string array = "[";
  for (const commands::Command& command : module->commands) {
    if (array.size() > 1) array += ", ";
    array += quoted(commands::command_key(*module, command.name));
  }
  return array + "]";
}

// The script with every placeholder replaced; nullopt (after a message) when one names nothing in
// the command table.
std::optional<std::string> substitute(std::string_view script, const char* path) {
  std::string out;
  out.reserve(script.size() * 2);
  std::size_t at = 0;
  while (true) {
    std::size_t start = script.find("__KEY", at);
    if (start == std::string_view::npos) break;
    const bool many = script.substr(start).starts_with(kKeysOpen);
    const bool one = script.substr(start).starts_with(kKeyOpen);
    if (!many && !one) {
      std::fprintf(stderr, "%s: malformed placeholder at byte %zu\n", path, start);
      return std::nullopt;
    }
    const std::size_t open = start + (many ? kKeysOpen.size() : kKeyOpen.size());
    const std::size_t close = script.find(kClose, open);
    if (close == std::string_view::npos) {
      std::fprintf(stderr, "%s: unterminated placeholder at byte %zu\n", path, start);
      return std::nullopt;
    }
    const std::string_view reference = script.substr(open, close - open);
    std::optional<std::string> literal = many ? keys_literal(reference) : key_literal(reference);
    if (!literal) {
      std::fprintf(stderr, "%s: %.*s is not in the command table\n", path,
                   static_cast<int>(reference.size()), reference.data());
      return std::nullopt;
    }
    out.append(script.substr(at, start - at)).append(*literal);
    at = close + kClose.size();
  }
  out.append(script.substr(at));
  if (out.find(concat({")", kDelimiter, "\""})) != std::string::npos) {
    std::fprintf(stderr, "%s: contains the output's string delimiter\n", path);
    return std::nullopt;
  }
  return out;
}

std::string raw_literal(std::string_view text) {
  return concat({"R\"", kDelimiter, "(", text, ")", kDelimiter, "\""});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: %s <output.cpp> <core.js> <notification.js> <opener.js> "
                 "<window_state.js> <opener_links.js>\n",
                 argv[0]);
    return 2;
  }
  std::vector<std::string> scripts;
  for (int i = 2; i < argc; ++i) {
    std::optional<std::string> source = read_file(argv[i]);
    if (!source) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      return 1;
    }
    std::optional<std::string> script = substitute(*source, argv[i]);
    if (!script) return 1;
    scripts.push_back(std::move(*script));
  }

  std::string out =
      "// Generated from shell/js/ by tools/page_scripts.cpp while the program is built.\n"
      "#include \"shell/page_scripts.hpp\"\n\n"
      "#include <array>\n\n"
      "namespace shell::js {\n"
      "namespace {\n\n"
      "constexpr std::array<std::string_view, 4> kPageApiScripts{{\n";
  for (std::size_t i = 0; i < 4; ++i) out += raw_literal(scripts[i]) + ",\n";
  out += "}};\n\nconstexpr std::string_view kOpenerLinkScript = ";
  out += raw_literal(scripts[4]);
  out +=
      ";\n\n"
      "}  // namespace\n\n"
      "std::span<const std::string_view> page_api_scripts() { return kPageApiScripts; }\n\n"
      "std::string_view opener_link_script() { return kOpenerLinkScript; }\n\n"
      "}  // namespace shell::js\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out;
  if (!file.flush()) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
