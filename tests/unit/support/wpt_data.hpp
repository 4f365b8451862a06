// The web-platform-tests conformance files in tests/data/wpt/ (the path is compiled in).
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace ziru_test {

inline std::string wpt_path(std::string_view name) {
  return std::string(ZIRU_TESTDATA_DIR) + "/wpt/" + std::string(name);
}

// The file's text, or nothing when it cannot be read; a test that needs it says which path.
inline std::optional<std::string> read_wpt_file(std::string_view name) {
  std::ifstream in(wpt_path(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace ziru_test
