// Where a download is proposed to go: the Downloads folder joined with the suggested name, made
// safe and unique.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell {

// The name used when nothing of a suggested name is left.
inline constexpr std::string_view kFallbackDownloadName = "download";

// The server suggests the name, so it is reduced to a plain file name before it is joined to the
// folder: the text after its last "/" or "\", without control characters; "", "." and ".." give
// the fallback name. No suggested name can reach outside the folder.
std::string sanitize_download_name(std::string_view suggested);

// folder/name, or, when that exists, folder/"stem (n)extension" for n = 1, 2, ..., where the stem
// is the text before the first "." of the name and the extension the rest ("report (1).tar.gz";
// a name without "." gets " (n)" at its end).
std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists);

// The Downloads folder, from what the session says: its download folder, else "Downloads" in the
// home folder. Each is made when missing and taken only when it can be written; a session folder
// that is the home folder itself is switched off. An error when neither can be written: a
// download then has nowhere to go, never the current folder or any other.
Result<std::filesystem::path> choose_download_folder(
    const std::optional<std::filesystem::path>& session_folder,
    const std::optional<std::filesystem::path>& home);

}  // namespace shell
