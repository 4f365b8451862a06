#include "shell/window_state_facility.hpp"

#include <cstdio>

#include "shell/app.hpp"

namespace shell {
namespace {

// Lets the store work on a real window.
class WindowAdapter final : public window_state::WindowOps {
 public:
  explicit WindowAdapter(const Window& window) : window_(window) {}

  Result<PhysicalSize> inner_size() override { return window_.inner_size(); }
  Result<PhysicalPosition> outer_position() override { return window_.outer_position(); }
  Result<bool> is_maximized() override { return window_.is_maximized(); }
  Result<bool> is_minimized() override { return window_.is_minimized(); }
  Result<bool> is_visible() override { return window_.is_visible(); }
  Result<bool> is_decorated() override { return window_.is_decorated(); }
  Result<bool> is_fullscreen() override { return window_.is_fullscreen(); }
  Result<bool> is_resizable() override { return window_.is_resizable(); }
  Result<std::vector<MonitorRect>> available_monitors() override {
    return window_.available_monitors();
  }
  Status set_decorations(bool decorated) override { return window_.set_decorations(decorated); }
  Status set_position(PhysicalPosition position) override {
    return window_.set_position(position);
  }
  Status set_inner_size(PhysicalSize size) override { return window_.set_inner_size(size); }
  Status maximize() override { return window_.maximize(); }
  Status set_fullscreen(bool fullscreen) override { return window_.set_fullscreen(fullscreen); }
  Status show() override { return window_.show(); }
  Status set_focus() override { return window_.set_focus(); }

 private:
  const Window& window_;
};

}  // namespace

WindowStateFacility::WindowStateFacility(Options options)
    : options_(std::move(options)),
      store_(std::make_unique<window_state::Store>(window_state::Table{}, options_.state_flags)) {}

Status WindowStateFacility::initialize(const AppHandle& app) {
  // Read once, before any window exists; a missing or malformed file leaves the table empty.
  file_ = window_state::file_path(app.context().config.identity.identifier);
  if (file_ && options_.filename != ".window-state.json") {
    file_ = file_->parent_path() / options_.filename;
  }
  if (file_) window_state::remove_stale_temporaries(*file_);
  store_ = std::make_unique<window_state::Store>(
      file_ ? window_state::read_file(*file_) : window_state::Table{}, options_.state_flags);
  return {};
}

void WindowStateFacility::on_window_created(const AppHandle&, const Window& window) {
  WindowAdapter adapter(window);
  store_->restore(window.label(), adapter);
}

void WindowStateFacility::on_window_event(const AppHandle&, const Window& window,
                                          const WindowEvent& event) {
  WindowAdapter adapter(window);
  if (const auto* resized = std::get_if<window_event::Resized>(&event)) {
    store_->on_resized(window.label(), adapter, resized->size);
  } else if (const auto* moved = std::get_if<window_event::Moved>(&event)) {
    store_->on_moved(window.label(), adapter, moved->position);
  } else if (std::holds_alternative<window_event::CloseRequested>(event)) {
    store_->on_close_requested(window.label(), adapter);
  }
}

void WindowStateFacility::on_exit(const AppHandle& app) {
  if (!file_) return;
  // Windows still open refresh their records; closed ones keep what they had.
  std::vector<Window> open = app.windows();
  std::vector<std::unique_ptr<WindowAdapter>> adapters;
  Result<window_state::Table> table = store_->refresh_all(
      [&](const std::string& label) -> window_state::WindowOps* {
        for (const Window& window : open) {
          if (window.label() == label && window.is_open()) {
            adapters.push_back(std::make_unique<WindowAdapter>(window));
            return adapters.back().get();
          }
        }
        return nullptr;
      });
  // A state that cannot be saved is said, or the user never learns why windows forget places.
  Status saved = table ? window_state::write_file(*file_, *table) : Status(table.error());
  if (!saved) {
    std::fprintf(stderr, "cannot save the window state to %s: %s\n", file_->c_str(),
                 saved.error().message.c_str());
    std::fflush(stderr);
  }
}

}  // namespace shell
