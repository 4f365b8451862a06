// Path functions with POSIX rules: '/' separates and a leading '/' makes a path absolute. They
// work on the text alone; only resolving asks for the current folder or the session's folders.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands/base_directories.hpp"
#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "path";

Result<std::string> string_arg(const Invocation& call, std::string_view name) {
  return CommandArgs(call.args).required<arg::Text>(name);
}

Result<std::vector<std::string>> paths_arg(const Invocation& call) {
  return CommandArgs(call.args).required<arg::Texts>("paths");
}

// "." and empty segments go, ".." takes the segment before it away; above the root there is
// nothing to take, while a relative path keeps its leading "..". An empty result is ".".
std::string normalize(std::string_view path) {
  const bool absolute = path.starts_with('/');
  const bool trailing = path.size() > 1 && path.ends_with('/');
  std::vector<std::string_view> segments;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(at, end - at);
    if (segment == "..") {
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!absolute) {
        segments.push_back(segment);
      }
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  if (out.empty()) return ".";
  if (trailing && out != "/") out += '/';
  return out;
}

// The path without trailing separators, unless it is the root.
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::string_view last_segment(std::string_view path) {
  path = trim_trailing(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Result<json> basename(const Invocation& call) {
  Result<std::string> path = string_arg(call, "path");
  if (!path) return path.error();
  std::string_view name = last_segment(path.value());
  // With "ext", a matching suffix goes too, unless it is the whole name.
  Result<std::optional<std::string>> ext = CommandArgs(call.args).optional<arg::Text>("ext");
  if (!ext) return ext.error();
  if (const std::optional<std::string>& suffix = ext.value()) {
    if (name.size() > suffix->size() && name.ends_with(*suffix)) name.remove_suffix(suffix->size());
  }
  return json(std::string(name));
}

Result<json> dirname(const Invocation& call) {
  Result<std::string> path = string_arg(call, "path");
  if (!path) return path.error();
  std::string_view trimmed = trim_trailing(path.value());
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return json(".");
  std::string_view parent = trim_trailing(trimmed.substr(0, slash));
  return json(parent.empty() ? "/" : std::string(parent));
}

// Without the dot; a name that only starts with a dot (".bashrc") has no extension.
Result<json> extname(const Invocation& call) {
  Result<std::string> path = string_arg(call, "path");
  if (!path) return path.error();
  const std::string_view name = last_segment(path.value());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return make_error("path has no extension");
  return json(std::string(name.substr(dot + 1)));
}

Result<json> is_absolute(const Invocation& call) {
  Result<std::string> path = string_arg(call, "path");
  if (!path) return path.error();
  return json(path.value().starts_with('/'));
}

Result<json> normalize_command(const Invocation& call) {
  Result<std::string> path = string_arg(call, "path");
  if (!path) return path.error();
  return json(normalize(path.value()));
}

Result<json> join(const Invocation& call) {
  Result<std::vector<std::string>> paths = paths_arg(call);
  if (!paths) return paths.error();
  std::string joined;
  for (const std::string& text : paths.value()) {
    if (text.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += text;
  }
  return json(normalize(joined));
}

Result<std::string> current_folder() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return make_error("the current folder is not known: " + error.message());
  return current.string();
}

// The segments from right to left until one is absolute, in front of them the current folder if
// none is; normalised, without a trailing separator.
Result<json> resolve(const Invocation& call) {
  Result<std::vector<std::string>> paths = paths_arg(call);
  if (!paths) return paths.error();
  std::string resolved;
  for (auto part = paths->rbegin(); part != paths->rend(); ++part) {
    const std::string& text = *part;
    if (text.empty()) continue;
    resolved = resolved.empty() ? text : text + "/" + resolved;
    if (text.starts_with('/')) break;
  }
  if (!resolved.starts_with('/')) {
    Result<std::string> current = current_folder();
    if (!current) return current.error();
    resolved = current.value() + "/" + resolved;
  }
  return json(std::string(trim_trailing(normalize(resolved))));
}

// "directory" names the folder; a relative "path", if given, is resolved inside it.
Result<json> resolve_directory(const Invocation& call) {
  Result<std::string> name = string_arg(call, "directory");
  if (!name) return name.error();
  Result<std::string> base =
      base_directory(name.value(), call.app.context().config.identity.identifier,
                     detail::state_of(call.app)->backend());
  if (!base) return base.error();
  std::string resolved = base.value();
  const CommandArgs args(call.args);
  Result<std::optional<std::string>> path = args.optional<arg::Text>("path");
  if (!path) return path.error();
  if (const std::optional<std::string>& tail = path.value()) {
    if (tail->starts_with('/')) return args.expected("path", "a relative path");
    if (!tail->empty()) resolved += "/" + *tail;
  }
  return json(std::string(trim_trailing(normalize(resolved))));
}

}  // namespace

void register_path_commands(CommandRouter& router) {
  router.add(key_of(kModule, names::kPathBasename), basename);
  router.add(key_of(kModule, names::kPathDirname), dirname);
  router.add(key_of(kModule, names::kPathExtname), extname);
  router.add(key_of(kModule, names::kPathIsAbsolute), is_absolute);
  router.add(key_of(kModule, names::kPathJoin), join);
  router.add(key_of(kModule, names::kPathNormalize), normalize_command);
  router.add(key_of(kModule, names::kPathResolve), resolve);
  router.add(key_of(kModule, names::kPathResolveDirectory), resolve_directory);
}

}  // namespace shell::detail
