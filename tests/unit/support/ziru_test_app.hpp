// A ZIRU application on the headless backend, as run() assembles it, with its state folder in a
// temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "shell/url.hpp"
#include "temp_files.hpp"
#include "ziru/context.hpp"
#include "ziru/desktop.hpp"

namespace ziru_test {

inline shell::url::Url U(std::string_view text) {
  std::optional<shell::url::Url> parsed = shell::url::parse(text);
  if (!parsed) ADD_FAILURE() << "test URL does not parse: " << text;
  return parsed.value_or(shell::url::Url{});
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
