// The well-known folders of the user's session: the XDG base directories ($XDG_DATA_HOME and the
// like, freedesktop.org) and the user-dirs.dirs file of xdg-user-dirs
// (https://www.freedesktop.org/wiki/Software/xdg-user-dirs/).
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell::detail {

// The folder named `name` (case-insensitive: "home", "download", "appData", ...), with the
// application's folders under `identifier`. An unknown name, or a folder the session does not
// define, is an error.
Result<std::string> base_directory(std::string_view name, std::string_view identifier);

}  // namespace shell::detail
