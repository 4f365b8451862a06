#include "commands/base_directories.hpp"

#include "detail/backend.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace shell::detail {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The base directory variables must hold absolute paths; anything else is to be ignored.
std::optional<std::string> absolute_env(const char* name) {
  std::optional<std::string> value = env(name);
  if (value && !value->starts_with('/')) return std::nullopt;
  return value;
}

Result<std::string> home() {
  if (std::optional<std::string> value = absolute_env("HOME")) return *value;
  return make_error("the home directory is not known");
}

Result<std::string> under_home(const char* variable, std::string_view fallback) {
  if (std::optional<std::string> value = absolute_env(variable)) return *value;
  Result<std::string> base = home();
  if (!base) return base;
  return base.value() + "/" + std::string(fallback);
}

// `XDG_DOWNLOAD_DIR="$HOME/Downloads"`: the value is quoted, and is either absolute or starts
// with $HOME.
std::optional<std::string> user_dir(const std::string& key, const std::string& home_dir) {
  Result<std::string> config = under_home("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  std::ifstream file(config.value() + "/user-dirs.dirs");
  std::optional<std::string> found;
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with(key + "=\"") || !line.ends_with('"') || line.size() < key.size() + 3) {
      continue;
    }
    std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    if (value.starts_with("$HOME")) {
      value = home_dir + value.substr(5);
    } else if (!value.starts_with('/')) {
      continue;
    }
    // A folder set to the home folder itself means the folder is switched off.
    found = value == home_dir || value == home_dir + "/" ? std::nullopt : std::optional(value);
  }
  return found;
}

Result<std::string> user_folder(const char* key) {
  Result<std::string> home_dir = home();
  if (!home_dir) return home_dir;
  if (std::optional<std::string> value = user_dirs_folder(key)) return *value;
  // Only the desktop has a default of its own when the file does not set it.
  if (std::string_view(key) == "XDG_DESKTOP_DIR") return home_dir.value() + "/Desktop";
  return make_error(std::string("the session defines no ") + key);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

Result<std::string> append(Result<std::string> base, std::string_view tail) {
  if (!base) return base;
  return base.value() + "/" + std::string(tail);
}

}  // namespace

std::optional<std::string> user_dirs_folder(const std::string& key) {
  Result<std::string> home_dir = home();
  if (!home_dir) return std::nullopt;
  return user_dir(key, home_dir.value());
}

Result<std::string> base_directory(std::string_view name, std::string_view identifier,
                                   Backend& backend) {
  const std::string key = lower(name);
  const std::string app(identifier);
  if (key == "home") return home();
  if (key == "temp") return std::string(absolute_env("TMPDIR").value_or("/tmp"));
  if (key == "cache") return under_home("XDG_CACHE_HOME", ".cache");
  if (key == "config") return under_home("XDG_CONFIG_HOME", ".config");
  if (key == "data" || key == "localdata") return under_home("XDG_DATA_HOME", ".local/share");
  if (key == "executable") return under_home("XDG_BIN_HOME", ".local/bin");
  if (key == "font") return append(under_home("XDG_DATA_HOME", ".local/share"), "fonts");
  if (key == "appdata" || key == "applocaldata") {
    return append(under_home("XDG_DATA_HOME", ".local/share"), app);
  }
  if (key == "appconfig") return append(under_home("XDG_CONFIG_HOME", ".config"), app);
  if (key == "appcache") return append(under_home("XDG_CACHE_HOME", ".cache"), app);
  if (key == "applog") return append(under_home("XDG_DATA_HOME", ".local/share"), app + "/logs");
  if (key == "runtime") {
    if (std::optional<std::string> value = absolute_env("XDG_RUNTIME_DIR")) return *value;
    return make_error("the session defines no XDG_RUNTIME_DIR");
  }
  if (key == "desktop") return user_folder("XDG_DESKTOP_DIR");
  if (key == "document") return user_folder("XDG_DOCUMENTS_DIR");
  if (key == "download") {
    Result<std::filesystem::path> folder = backend.download_folder();
    if (!folder) return folder.error();
    return folder.value().string();
  }
  if (key == "picture") return user_folder("XDG_PICTURES_DIR");
  if (key == "audio") return user_folder("XDG_MUSIC_DIR");
  if (key == "video") return user_folder("XDG_VIDEOS_DIR");
  if (key == "public") return user_folder("XDG_PUBLICSHARE_DIR");
  if (key == "template") return user_folder("XDG_TEMPLATES_DIR");
  return make_error("unknown base directory: " + std::string(name));
}

}  // namespace shell::detail
