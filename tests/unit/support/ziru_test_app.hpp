// A ZIRU application on the headless backend, as run() assembles it, with its state folder in a
// temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "shell/url.hpp"
#include "ziru/context.hpp"
#include "ziru/desktop.hpp"

namespace ziru_test {

inline shell::url::Url U(std::string_view text) {
  std::optional<shell::url::Url> parsed = shell::url::parse(text);
  if (!parsed) ADD_FAILURE() << "test URL does not parse: " << text;
  return parsed.value_or(shell::url::Url{});
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ziru-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ZiruAppTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_STATE_HOME", state_home_.path().c_str(), 1); }

  std::filesystem::path state_file() const {
    return state_home_.path() / "example.ziru.desktop" / ".window-state.json";
  }

  shell::AppHandle start() {
    shell::Result<shell::AppHandle> app = shell::headless::start(
        ziru_desktop::app_builder(), ziru::build_context(ziru::embedded_assets()));
    if (!app) {
      ADD_FAILURE() << "the application did not start: " << app.error().message;
      std::abort();
    }
    return app.value();
  }

  shell::Window window(const shell::AppHandle& app, std::string_view label) {
    std::optional<shell::Window> found = app.get_window(label);
    if (!found) {
      ADD_FAILURE() << "no window " << label;
      std::abort();
    }
    return *found;
  }

 private:
  TempDir state_home_;
};

}  // namespace ziru_test
