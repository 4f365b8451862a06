// The in-memory backend: windows, focus, scripts, URLs and system hand-offs are recorded.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "detail/app_state.hpp"
#include "detail/backend.hpp"
#include "detail/window_impl.hpp"
#include "shell/headless.hpp"

namespace shell::headless {

class HeadlessBackend;

class HeadlessWindow final : public detail::WindowImpl {
 public:
  HeadlessWindow(HeadlessBackend& backend, WindowSettings& settings, std::vector<InitScript> scripts);

  WindowSettings settings;  // as built, without the handlers (the base class holds those)
  std::vector<InitScript> scripts;
  std::optional<url::Url> current_url;
  PhysicalSize size{800, 600};
  PhysicalPosition position{0, 0};
  bool maximized = false, minimized = false, visible = true, decorated = true, fullscreen = false,
       resizable = true, focus_query_fails = false, devtools_open = false;
  // False while the page cannot run scripts (its web process ended or hangs, or its load failed).
  bool page_runs_scripts = true;
  std::string theme = "light";

  Result<bool> is_focused_impl() const override;
  Result<url::Url> url_impl() const override;
  Status eval_impl(std::string_view script) const override;
  Status call_page_impl(DocumentId document, std::int64_t callback, std::string payload,
                        Callback<void()> on_gone) const override;
  Status eval_or_impl(std::string_view script, Callback<void()> instead) override;
  Status reload_impl() override;
  Status load_url_impl(const url::Url& address) override;
  Result<double> scale_factor_impl() const override;
  Result<PhysicalSize> inner_size_impl() const override { return size; }
  Result<PhysicalPosition> outer_position_impl() const override { return position; }
  Result<bool> is_maximized_impl() const override { return maximized; }
  Result<bool> is_minimized_impl() const override { return minimized; }
  Result<bool> is_visible_impl() const override { return visible; }
  Result<bool> is_decorated_impl() const override { return decorated; }
  Result<bool> is_fullscreen_impl() const override { return fullscreen; }
  Result<bool> is_resizable_impl() const override { return resizable; }
  Result<std::vector<MonitorRect>> available_monitors_impl() const override;
  // Without a frame, the content area is the whole window.
  Result<PhysicalPosition> inner_position_impl() const override { return position; }
  Result<PhysicalSize> outer_size_impl() const override { return size; }
  Result<bool> is_always_on_top_impl() const override { return false; }
  Result<bool> is_closable_impl() const override { return true; }
  Result<bool> is_enabled_impl() const override { return true; }
  Result<bool> is_maximizable_impl() const override { return resizable; }
  Result<bool> is_minimizable_impl() const override { return true; }
  Result<std::string> theme_impl() const override { return theme; }
  Result<PhysicalSize> webview_size_impl() const override { return size; }
  Status set_decorations_impl(bool value) override;
  Status set_position_impl(PhysicalPosition value) override;
  Status set_inner_size_impl(PhysicalSize value) override;
  Status maximize_impl() override;
  Status unmaximize_impl() override;
  Status toggle_devtools_impl() override;
  Status set_fullscreen_impl(bool value) override;
  Status show_impl() override;
  Status set_focus_impl() override;
  Status close_impl() override;
  Status show_own_menu_impl(const std::optional<Menu>& menu) override;
  Status popup_menu_impl(const Menu& menu, std::optional<PhysicalPosition> at) override;

  // Documents that went away (under the backend's mutex).
  std::set<DocumentId> ended_documents;
  // The window's own menu bar, when it has one.
  std::optional<Menu> own_menu;
  std::vector<ShownPopup> popups;

  HeadlessBackend& backend() const { return backend_; }

 private:
  HeadlessBackend& backend_;
};

// An icon the headless desktop "shows": it keeps what it was last told.
class HeadlessTrayIcon final : public detail::TrayIconPeer {
 public:
  HeadlessTrayIcon(HeadlessBackend& backend, const detail::TrayIconView& view,
                   detail::TrayIconEvents events);
  ~HeadlessTrayIcon() override;
  void update(const detail::TrayIconView& view) override;
  void popup_menu(PhysicalPosition position) override;

  // Read and written under the backend's mutex.
  detail::TrayIconView view;
  int menu_popups = 0;
  const detail::TrayIconEvents events;

 private:
  HeadlessBackend& backend_;
};

class HeadlessBackend final : public detail::Backend {
 public:
  Status initialize(detail::AppState& app) override;
  Result<std::shared_ptr<detail::WindowImpl>> create_window(detail::AppState& app,
                                                            WindowSettings& settings,
                                                            std::vector<InitScript> scripts) override;
  Status install_menu(detail::AppState& app, const std::optional<Menu>& menu) override;
  Status open_url(std::string_view url) override;
  Status notify(const AppContext& context, std::string_view title,
                std::string_view body) override;
  Status set_badge_count(const AppContext& context, std::optional<std::int64_t> count) override;
  // Reads only this backend's own test format, so that tests need no image library: "RGBA", the
  // width and height as 32-bit big-endian numbers, then the pixels.
  Result<detail::DecodedImage> decode_image(std::span<const std::uint8_t> bytes) override;
  Result<PhysicalPosition> cursor_position() override;
  // From $HOME and user-dirs.dirs, as the session sets them when asked.
  Result<std::filesystem::path> download_folder() override;
  Result<std::unique_ptr<detail::TrayIconPeer>> create_tray_icon(
      detail::AppState& app, const detail::TrayIconView& view,
      detail::TrayIconEvents events) override;
  void run_loop(detail::AppState& app) override;
  void terminate(detail::AppState& app, int status) override;
  void close_window(HeadlessWindow& window);

  mutable std::mutex mutex;
  detail::AppState* app = nullptr;
  std::optional<Error> next_window_error;
  bool system_calls_fail = false;
  const detail::WindowImpl* focused = nullptr;
  std::vector<EvaluatedScript> scripts;
  std::vector<PageCall> page_calls;
  std::vector<NativeLoad> native_loads;
  std::vector<std::string> opened;
  std::vector<ShownNotification> shown;
  std::vector<std::optional<std::int64_t>> badge_counts;
  std::optional<int> exit_status;
  std::vector<MonitorRect> monitors{{0, 0, 1920, 1080}};
  double scale = 1.0;
  PhysicalPosition cursor{0, 0};
  int menus_installed = 0;
  std::optional<Menu> app_menu;
  std::vector<HeadlessTrayIcon*> tray_icons;  // oldest first
};

}  // namespace shell::headless
