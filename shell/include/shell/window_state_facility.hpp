// The window-state facility: keeps each window's geometry and state by label, restores it when a
// window is created and writes every record to its file when the application exits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "shell/facility.hpp"
#include "shell/window_state.hpp"

namespace shell {

class WindowStateFacility final : public Facility {
 public:
  // What is restored and saved; the values are the page API's state flags.
  enum StateFlags : std::uint32_t {
    kSize = window_state::kSize,
    kPosition = window_state::kPosition,
    kMaximized = window_state::kMaximized,
    kVisible = window_state::kVisible,
    kDecorations = window_state::kDecorations,
    kFullscreen = window_state::kFullscreen,
    kAll = window_state::kAllKinds,
  };
  struct Options {
    std::string filename = ".window-state.json";
    std::uint32_t state_flags = kAll;
  };

  explicit WindowStateFacility(Options options);

  std::string_view name() const override { return "window-state"; }
  Status initialize(const AppHandle& app) override;
  void on_window_created(const AppHandle& app, const Window& window) override;
  void on_window_event(const AppHandle& app, const Window& window,
                       const WindowEvent& event) override;
  void on_exit(const AppHandle& app) override;

  const Options& options() const { return options_; }
  // Where the file lives; nullopt when the home folder can't be found.
  const std::optional<std::filesystem::path>& file() const { return file_; }
  const window_state::Store& store() const { return *store_; }

 private:
  Options options_;
  std::optional<std::filesystem::path> file_;
  std::unique_ptr<window_state::Store> store_;
};

}  // namespace shell
