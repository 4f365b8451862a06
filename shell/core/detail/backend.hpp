// What a backend provides to the application. Exactly one backend is linked into a program; it
// defines make_backend().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "detail/decoded_image.hpp"
#include "detail/tray_icon.hpp"
#include "shell/context.hpp"
#include "shell/menu.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace shell::detail {

class AppState;
class WindowImpl;

class Backend {
 public:
  virtual ~Backend() = default;

  // Before any facility is initialised; a failure ends the build of the application.
  virtual Status initialize(AppState& app) = 0;
  // `scripts` are every document-start script of the web view, in order.
  virtual Result<std::shared_ptr<WindowImpl>> create_window(AppState& app,
                                                            WindowSettings& settings,
                                                            std::vector<InitScript> scripts) = 0;
  // Shows `menu` as the menu bar of every window (and of every later one).
  virtual Status install_menu(AppState& app, const std::optional<Menu>& menu) = 0;
  virtual Status open_url(std::string_view url) = 0;
  virtual Status notify(const AppContext& context, std::string_view title,
                        std::string_view body) = 0;
  // The count on the application's launcher icon; nullopt takes it away.
  virtual Status set_badge_count(const AppContext& context, std::optional<std::int64_t> count) {
    (void)context;
    (void)count;
    return make_error("badge counts are not supported on this platform");
  }
  // Puts an icon in the desktop's notification area; `events` hears what the user does with it.
  // A desktop without such an area is no error: the icon exists and nobody shows it.
  virtual Result<std::unique_ptr<TrayIconPeer>> create_tray_icon(AppState& app,
                                                                 const TrayIconView& view,
                                                                 TrayIconEvents events) {
    (void)app;
    (void)view;
    (void)events;
    return make_error("tray icons are not supported on this platform");
  }
  // Encoded image bytes (PNG, JPEG, whatever the platform reads) as RGBA pixels; images without
  // an alpha channel come back opaque.
  virtual Result<DecodedImage> decode_image(std::span<const std::uint8_t> bytes) = 0;
  // Where downloads go, made when missing (choose_download_folder); an error when no folder can
  // be written. The path module's Downloads folder is this one too.
  virtual Result<std::filesystem::path> download_folder() = 0;
  // The mouse pointer on the whole desktop, in physical pixels.
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // Runs the event loop; calls app.run_setup() once the loop is ready.
  virtual void run_loop(AppState& app) = 0;
  // Ends the process (or, in the headless backend, records the status).
  virtual void terminate(AppState& app, int status) = 0;
};

std::unique_ptr<Backend> make_backend();

}  // namespace shell::detail
