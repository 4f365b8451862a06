// Where a download is proposed to go: the Downloads folder joined with the suggested name, made
// safe and unique.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace shell
