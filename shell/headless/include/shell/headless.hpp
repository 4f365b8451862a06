// The headless backend's controls for unit tests: build an application without an event loop,
// move the focus, feed web-view events in and read back what reached the system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::headless {

struct EvaluatedScript {
  std::string window_label;
  std::string script;
};

// A call into one document of a window's page (Window::call_page).
struct PageCall {
  std::string window_label;
  DocumentId document = 0;
  std::int64_t callback = 0;
  std::string payload;
};

// A load the window made without its page's help: "reload", or the address it loaded.
struct NativeLoad {
  std::string window_label;
  std::string what;
  friend bool operator==(const NativeLoad&, const NativeLoad&) = default;
};

struct ShownNotification {
  std::string app_name;
  std::string title;
  std::string body;
};

struct ShownPopup {
  Menu menu;
  std::optional<PhysicalPosition> at;  // none: at the mouse pointer
};

// Builds the application (facilities, default menu) and runs the setup hook, as run() does, but
// returns instead of running an event loop. A failing build or setup hook is returned.
Result<AppHandle> start(AppBuilder builder, AppContext context);

// Makes the next application build fail with `error` (for the start-up failure paths).
void fail_next_app_build(Error error);
// Makes the first window build of the next application fail with `error`.
void fail_first_window_build(Error error);
// Makes the next window build of this application fail with `error`.
void fail_next_window_build(const AppHandle& app, Error error);
// Makes URL hand-offs or notifications fail from now on.
void fail_system_calls(const AppHandle& app, bool fail);

// The window that has the focus; nullptr-like nullopt for none.
void set_focus(const AppHandle& app, const std::optional<Window>& window);
// The web view's current address, as if the page had navigated.
void set_current_url(const Window& window, url::Url url);
// Makes the window's focus query fail.
void fail_focus_query(const Window& window, bool fail);
// Whether the page can run scripts; false as if its web process had ended or hung.
void set_page_runs_scripts(const Window& window, bool runs);

// What reached the outside.
std::vector<EvaluatedScript> evaluated_scripts(const AppHandle& app);
std::vector<PageCall> page_calls(const AppHandle& app);
std::vector<NativeLoad> native_loads(const AppHandle& app);
std::vector<std::string> opened_urls(const AppHandle& app);
std::vector<ShownNotification> notifications(const AppHandle& app);
// Every launcher badge set, in order; nullopt where it was taken away.
std::vector<std::optional<std::int64_t>> badge_counts(const AppHandle& app);
std::optional<int> exit_status(const AppHandle& app);

// A tray icon as the desktop shows it.
struct ShownTrayIcon {
  std::string id;
  std::optional<PhysicalSize> icon_size;  // none without an icon
  bool icon_as_template = false;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  bool visible = true;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  int menu_popups = 0;  // how often the icon opened its menu
};
// The icons on the desktop now, oldest first.
std::vector<ShownTrayIcon> tray_icons(const AppHandle& app);
// What the desktop reports of a user's click on the icon `id`: its primary action, its secondary
// one, or a request for its context menu. False when no icon has that id.
enum class TrayAction { Primary, Secondary, Context };
bool tray_click(const AppHandle& app, std::string_view id, TrayAction action,
                PhysicalPosition position);
// The user chooses the item `item_id` in the menu the icon `id` shows; false when it shows no
// such enabled item.
bool tray_choose(const AppHandle& app, std::string_view id, std::string_view item_id);

// What a window was built with (title, user agent, scripts, sizes).
const WindowSettings& settings_of(const Window& window);
std::vector<InitScript> scripts_of(const Window& window);
struct InstalledHandlers {
  bool new_window = false;
  bool navigation = false;
  bool download = false;
};
InstalledHandlers handlers_of(const Window& window);

// Web-view events, delivered the way the real backend delivers them.
NewWindowResponse request_new_window(const Window& opener, url::Url url,
                                     NewWindowFeatures features = {});
bool request_navigation(const Window& window, const url::Url& url);
// A download starts: returns whether it may go ahead, with the destination the handler left.
bool download_requested(const Window& window, const url::Url& url,
                        std::filesystem::path& destination);
void download_finished(const Window& window, const url::Url& url,
                       std::optional<std::filesystem::path> path, bool success);

// A page in `window` whose frame is at `frame_url` calls a native command, as the web view's
// bridge delivers it: from the document `document`, or else from the window's document 1.
Result<nlohmann::json> invoke(const Window& window, std::string_view frame_url,
                              std::string_view key, const nlohmann::json& args);
Result<nlohmann::json> invoke(const Window& window, std::string_view frame_url, DocumentId document,
                              std::string_view key, const nlohmann::json& args);
// The same from a frame inside a page whose top document is at `top_url`; invoke() above is a
// call from the top document itself.
Result<nlohmann::json> invoke_in_page(const Window& window, std::string_view top_url,
                                      std::string_view frame_url, DocumentId document,
                                      std::string_view key, const nlohmann::json& args);
// The document went away (its page was left, its frame removed): calls to it find it gone.
void end_document(const Window& window, DocumentId document);

// User actions.
// The user chooses the item `id` of the program's own menu (its shortcut, say).
void menu_event(const AppHandle& app, const std::string& id);
// The user chooses the item `id` in the menu bar the window shows, as the backend reports it:
// a page's item as a page's, the program's as the program's. False when it shows no such item.
bool choose_menu_item(const Window& window, std::string_view id);
void user_resize(const Window& window, PhysicalSize size);
void user_move(const Window& window, PhysicalPosition position);
void user_close(const Window& window);  // close request, then the window goes away
void user_quit(const AppHandle& app);

// The monitors every window reports, in physical pixels.
void set_monitors(const AppHandle& app, std::vector<MonitorRect> monitors);
void set_scale_factor(const AppHandle& app, double scale);
// Where the mouse pointer is, in physical pixels.
void set_cursor_position(const AppHandle& app, PhysicalPosition position);
// The window's theme, "light" or "dark".
void set_theme(const Window& window, std::string theme);
bool devtools_open(const Window& window);

// The menu bar the window shows: its own, or else the application menu.
std::optional<Menu> shown_menu(const Window& window);
// Every menu popped up over the window, in order.
std::vector<ShownPopup> popups(const Window& window);

}  // namespace shell::headless
