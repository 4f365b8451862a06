// The well-known folders of the user's session: the XDG base directories ($XDG_DATA_HOME and the
// like, freedesktop.org) and the user-dirs.dirs file of xdg-user-dirs
// (https://www.freedesktop.org/wiki/Software/xdg-user-dirs/).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell::detail {

class Backend;

// The folder named `name` (case-insensitive: "home", "download", "appData", ...), with the
// application's folders under `identifier`. An unknown name, or a folder the session does not
// define, is an error. The Downloads folder is the backend's, the one downloads go to.
Result<std::string> base_directory(std::string_view name, std::string_view identifier,
                                   Backend& backend);

// The folder that user-dirs.dirs sets for `key` ("XDG_DOWNLOAD_DIR"); nullopt when the file sets
// none, or sets the home folder itself (the folder switched off).
std::optional<std::string> user_dirs_folder(const std::string& key);

}  // namespace shell::detail
