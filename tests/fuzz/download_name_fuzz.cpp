// libFuzzer target for the download name: the server suggests it, so any bytes may arrive.
// Beyond "never crashes": the sanitized name is one plain file name (no separator, no control
// character, not "", "." or ".."), it stays the same when sanitized again, and the unique path
// made from it is always directly inside the Downloads folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/download_naming.hpp"

namespace {

void check(bool condition, const char* what, std::string_view suggested, std::string_view name) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n  suggested: %.*s\n  name:      %.*s\n", what,
               static_cast<int>(suggested.size()), suggested.data(),
               static_cast<int>(name.size()), name.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte says how many of the candidate paths already exist.
  const unsigned taken = data[0] % 8;
  const std::string_view suggested(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = shell::sanitize_download_name(suggested);

  check(!name.empty() && name != "." && name != "..", "not a file name", suggested, name);
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    check(c != '/' && c != '\\' && byte >= 0x20 && byte != 0x7F, "a separator or control byte",
          suggested, name);
  }
  check(shell::sanitize_download_name(name) == name, "sanitizing twice changes it", suggested,
        name);

  const std::filesystem::path folder = "/home/user/Downloads";
  unsigned asked = 0;
  const std::filesystem::path path =
      shell::unique_download_path(folder, name, [&](const std::filesystem::path&) {
        return asked++ < taken;
      });
  check(path.parent_path() == folder, "the path leaves the folder", suggested, path.string());
  check(path.filename() != "." && path.filename() != "..", "the path names no file", suggested,
        path.string());
  return 0;
}
