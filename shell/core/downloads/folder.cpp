#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "shell/download_naming.hpp"

namespace shell {
namespace {

// Made with its parents when missing, as browsers do; taken when the process may create files
// in it.
std::optional<std::string> unusable(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) {
    return folder.string() + " is not a folder and cannot be made";
  }
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return folder.string() + " cannot be written: " + std::system_category().message(errno);
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> choose_download_folder(
    const std::optional<std::filesystem::path>& session_folder,
    const std::optional<std::filesystem::path>& home) {
  std::vector<std::filesystem::path> candidates;
  const auto as_folder = [](const std::filesystem::path& p) { return (p / "").lexically_normal(); };
  const auto is_home = [&](const std::filesystem::path& folder) {
    return home && as_folder(folder) == as_folder(*home);
  };
  if (session_folder && session_folder->is_absolute() && !is_home(*session_folder)) {
    candidates.push_back(*session_folder);
  }
  if (home && home->is_absolute()) candidates.push_back(*home / "Downloads");
  if (candidates.empty()) {
    return make_error("there is no Downloads folder: the home folder is not known");
  }
  std::string why;
  for (const std::filesystem::path& folder : candidates) {
    std::optional<std::string> problem = unusable(folder);
    if (!problem) return folder;
    why += (why.empty() ? "" : "; ") + *problem;
  }
  return make_error("no Downloads folder can be written: " + why);
}

}  // namespace shell
