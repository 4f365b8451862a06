// The GTK 3 + WebKitGTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "detail/app_state.hpp"
#include "detail/backend.hpp"
#include "gobject_ptr.hpp"

namespace shell::gtk {

class GtkWindowImpl;

class GtkBackend final : public detail::Backend {
 public:
  Status initialize(detail::AppState& app) override;
  Result<std::shared_ptr<detail::WindowImpl>> create_window(detail::AppState& app,
                                                            WindowSettings& settings,
                                                            std::vector<InitScript> scripts) override;
  Status install_menu(detail::AppState& app, const std::optional<Menu>& menu) override;
  Status open_url(std::string_view url) override;
  Result<PhysicalPosition> cursor_position() override;
  // The session's download folder as GLib reads it (user-dirs.dirs), else ~/Downloads.
  Result<std::filesystem::path> download_folder() override;
  Result<detail::DecodedImage> decode_image(std::span<const std::uint8_t> bytes) override;
  Status notify(const AppContext& context, std::string_view title,
                std::string_view body) override;
  Status set_badge_count(const AppContext& context, std::optional<std::int64_t> count) override;
  Result<std::unique_ptr<detail::TrayIconPeer>> create_tray_icon(
      detail::AppState& app, const detail::TrayIconView& view,
      detail::TrayIconEvents events) override;
  void run_loop(detail::AppState& app) override;
  [[noreturn]] void terminate(detail::AppState& app, int status) override;

  detail::AppState& app() const { return *app_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  const std::optional<Menu>& menu() const { return menu_; }
  // No GPU render node: WebKit would composite on software GL, which costs more than drawing
  // without compositing.
  bool software_rendering() const { return software_rendering_; }
  // The X server can no longer be reached: windows answer from what they last knew.
  bool display_lost() const { return display_lost_; }
  void set_display_lost() { display_lost_ = true; }

  // Windows register themselves so that menus reach every one of them.
  void add_window(GtkWindowImpl* window) { windows_.push_back(window); }
  void remove_window(GtkWindowImpl* window) { std::erase(windows_, window); }
  // Destinations of running downloads: the web view creates a file only some time after its
  // name is chosen, so a name is taken from the moment it is given out.
  std::set<std::filesystem::path>& reserved_downloads() { return reserved_downloads_; }

  // The open window whose web view this is.
  std::shared_ptr<GtkWindowImpl> window_for(WebKitWebView* view) const;

  // Claims `identifier` for this user's one running instance. False when another instance holds
  // it: that one has been asked to present itself, and this process is to end.
  bool claim_single_instance(const std::string& identifier);

 private:
  detail::AppState* app_ = nullptr;
  // Holds the application's name on the session bus for as long as the process runs.
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::optional<Menu> menu_;
  bool software_rendering_ = false;
  bool display_lost_ = false;
  std::vector<GtkWindowImpl*> windows_;
  std::set<std::filesystem::path> reserved_downloads_;
  // Numbers the tray icons' bus names.
  unsigned tray_icons_made_ = 0;
};

}  // namespace shell::gtk
