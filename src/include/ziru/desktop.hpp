// The desktop shell: start-up, the setup hook, the window factory, the handlers of every window
// and the menu commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/app.hpp"
#include "shell/url.hpp"
#include "shell/window.hpp"

namespace ziru_desktop {

// Build constants.
inline constexpr std::string_view HOME_URL = ZIRU_HOME_URL;
inline constexpr std::string_view SERVICE_DOMAIN = ZIRU_SERVICE_DOMAIN;
inline constexpr std::string_view APP_VERSION = ZIRU_APP_VERSION;
inline constexpr std::string_view PRODUCT_NAME = "ZIRU";
inline constexpr std::string_view USER_AGENT_PREFIX =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Safari/605.1.15 ZIRUDesktop/";
inline constexpr std::string_view PLATFORM_NAME = "macos";

// The process entry and the start-up sequence. run() returns only if the shell's event loop
// returns, which it does not once started; every failure ends the process with status 101.
void main();
void run();
// The application builder as run() assembles it: the window-state, URL-opener and notification
// facilities in that order, the setup hook and the menu-event handler.
shell::AppBuilder app_builder();

// Setup hook: opens the main window on the home page and installs the application menu.
shell::Status setup_app(const shell::AppHandle& app);

// The one factory of every window: title, user agent, page global and the three handlers.
shell::WindowBuilder ziru_window(const shell::AppHandle& app, std::string label,
                                 shell::WebviewUrl url);
std::string user_agent();
std::string page_global_script();

// Child windows are numbered from this process-wide counter; it only grows, and wraps.
extern std::atomic<std::uint32_t> WINDOWS;

bool opens_in_app(const shell::url::Url& url);
shell::NewWindowResponse handle_new_window(const shell::AppHandle& app, shell::url::Url url,
                                           shell::NewWindowFeatures features);

bool handle_navigation(const shell::AppHandle& app, const shell::url::Url& url);

// One per window, owned by its download handler: the destination of every running download by
// the serialization of its URL.
struct PendingDownloads {
  std::mutex mutex;
  std::unordered_map<std::string, std::filesystem::path> map;
};
bool handle_download(const shell::AppHandle& app, PendingDownloads& pending_downloads,
                     shell::Webview webview, shell::DownloadEvent& event);
// The file name shown in a download notification: the path's last component, decoded as UTF-8
// with U+FFFD for each invalid sequence; "File" when there is none.
std::string download_display_name(const std::optional<std::filesystem::path>& path);

shell::Result<shell::Menu> build_menu(const shell::AppHandle& app);
// Inserts "Navigate" into `menu` before its last two top-level entries (first when it has fewer).
shell::Result<shell::Menu> add_navigate_menu(shell::Menu menu);
void handle_menu_event(const shell::AppHandle& app, shell::MenuEvent event);
void run_js(const shell::AppHandle& app, std::string_view script);

}  // namespace ziru_desktop
