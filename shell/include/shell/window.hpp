// Windows with their web view, and the builder that makes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/callback.hpp"
#include "shell/geometry.hpp"
#include "shell/result.hpp"
#include "shell/url.hpp"
#include "shell/window_state.hpp"

namespace shell {

class AppHandle;
class Menu;
class Window;

namespace detail {
class WindowImpl;
class AppState;
struct Handles;
// The web-view configuration that a pop-up request supplies for the new web view (its opener).
struct WebviewConfiguration {
  virtual ~WebviewConfiguration() = default;
};
}  // namespace detail

using window_state::MonitorRect;

// The number under which the bridge knows a page's document (one realm of one frame) that made a
// native call. Numbers are not reused; 0 is no document.
using DocumentId = std::uint64_t;
using window_state::PhysicalPosition;
using window_state::PhysicalSize;

// What a web view first loads: a remote address, or a page of the application's own assets.
struct WebviewUrl {
  enum class Kind { External, App };
  Kind kind = Kind::External;
  url::Url external;
  std::string app_path;

  static WebviewUrl remote(url::Url address) { return {Kind::External, std::move(address), {}}; }
  static WebviewUrl local(std::string path) { return {Kind::App, {}, std::move(path)}; }
};

// The window features of a pop-up request: size and position only when the page gave both
// values of each, and the opener's web-view configuration for the new web view.
struct NewWindowFeatures {
  std::optional<LogicalSize> size;
  std::optional<LogicalPosition> position;
  std::shared_ptr<const detail::WebviewConfiguration> opener;
};

class NewWindowResponse;

// A handle to the web view of a window, as download events report it.
class Webview;

struct DownloadRequested {
  url::Url url;
  // Where the web view proposes to save the file; the handler may change it.
  std::filesystem::path& destination;
};
struct DownloadFinished {
  url::Url url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

using NewWindowHandler = Callback<NewWindowResponse(url::Url, NewWindowFeatures)>;
using NavigationHandler = Callback<bool(const url::Url&)>;
using DownloadHandler = Callback<bool(Webview, DownloadEvent&)>;

// A document-start script of a web view.
struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

// A handle to an open window. Copies refer to the same window; once the window has closed,
// every operation reports an error.
class Window {
 public:
  explicit Window(std::shared_ptr<detail::WindowImpl> impl);

  const std::string& label() const;
  bool is_open() const;

  Result<bool> is_focused() const;
  // The title the window was built with; nothing changes it afterwards.
  Result<std::string> title() const;
  // The web view's current address.
  Result<url::Url> url() const;
  // Hands a script to the web view without waiting for its result.
  Status eval(std::string_view script) const;
  // Calls the page-side core's callback `callback` with the JSON `payload` in the document
  // `document` of this window's web view, only there and only while its frame shows it; other
  // documents never see the call. `on_gone` runs (later, on the main thread) when that document
  // no longer exists, so that what it registered can go with it.
  Status call_page(DocumentId document, std::int64_t callback, std::string payload,
                   Callback<void()> on_gone) const;
  // Hands a script to the page when the page can run it. When it cannot (its web process ended,
  // it does not answer, or it shows the error of a load that failed), `instead` runs with this
  // window on the main thread: at once, or once the page has failed to answer in time.
  Status eval_or(std::string_view script, Callback<void(const Window&)> instead) const;
  // Loads the page again without the page's help, in a new web process when the old one ended
  // or hangs; after a failed load, the address that failed rather than its error page.
  Status reload() const;
  // Loads `address` without the page's help, in the same way.
  Status load_url(const url::Url& address) const;

  // Geometry and state in physical pixels.
  Result<double> scale_factor() const;
  Result<PhysicalSize> inner_size() const;
  Result<PhysicalPosition> outer_position() const;
  Result<bool> is_maximized() const;
  Result<bool> is_minimized() const;
  Result<bool> is_visible() const;
  Result<bool> is_decorated() const;
  Result<bool> is_fullscreen() const;
  Result<bool> is_resizable() const;
  Result<std::vector<MonitorRect>> available_monitors() const;
  // The content area's position and the whole window's size, frame included.
  Result<PhysicalPosition> inner_position() const;
  Result<PhysicalSize> outer_size() const;
  // The web view's own area.
  Result<PhysicalSize> webview_size() const;
  // What the window lets the user do, as it was built or last set.
  Result<bool> is_always_on_top() const;
  Result<bool> is_closable() const;
  Result<bool> is_enabled() const;
  Result<bool> is_maximizable() const;
  Result<bool> is_minimizable() const;
  // "light" or "dark".
  Result<std::string> theme() const;

  Status set_decorations(bool decorated) const;
  Status set_position(PhysicalPosition position) const;
  Status set_inner_size(PhysicalSize size) const;
  Status maximize() const;
  Status unmaximize() const;
  Status set_fullscreen(bool fullscreen) const;
  Status show() const;
  Status set_focus() const;
  Status close() const;
  // Opens the web view's developer tools, or closes them when they are open.
  Status toggle_devtools() const;
  // Pops `menu` up over the window's content, at `at` (physical pixels from the content's top
  // left corner) or else at the mouse pointer.
  Status popup_menu(const Menu& menu, std::optional<PhysicalPosition> at) const;

  friend bool operator==(const Window& a, const Window& b) { return a.impl_ == b.impl_; }

 private:
  friend struct detail::Handles;
  Status check_open() const;
  std::shared_ptr<detail::WindowImpl> impl_;
};

class Webview {
 public:
  explicit Webview(Window window) : window_(std::move(window)) {}
  const Window& window() const { return window_; }

 private:
  Window window_;
};

// The answer to a pop-up request: the window just built, refuse, or (never given by the program)
// let the web view open a window of its own.
class NewWindowResponse {
 public:
  enum class Kind { Allow, Create, Deny };

  static NewWindowResponse allow() { return NewWindowResponse(Kind::Allow, std::nullopt); }
  static NewWindowResponse create(Window window) { return NewWindowResponse(Kind::Create, window); }
  static NewWindowResponse deny() { return NewWindowResponse(Kind::Deny, std::nullopt); }

  Kind kind() const { return kind_; }
  const std::optional<Window>& window() const { return window_; }

 private:
  NewWindowResponse(Kind kind, std::optional<Window> window)
      : kind_(kind), window_(std::move(window)) {}
  Kind kind_;
  std::optional<Window> window_;
};

// Everything a window is built from; the builder fills it and the backend reads it.
struct WindowSettings {
  std::string label;
  WebviewUrl url;
  std::string title;
  std::optional<std::string> user_agent;
  std::vector<InitScript> init_scripts;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;
  std::shared_ptr<const detail::WebviewConfiguration> related_webview;
  NewWindowHandler on_new_window;
  NavigationHandler on_navigation;
  DownloadHandler on_download;
};

// Builds a window and its web view. Nothing exists until build() is called; a builder dropped
// unbuilt releases its handlers and what they own.
class WindowBuilder {
 public:
  WindowBuilder(const AppHandle& app, std::string label, WebviewUrl url);
  WindowBuilder(WindowBuilder&&) noexcept;
  WindowBuilder& operator=(WindowBuilder&&) noexcept;
  ~WindowBuilder();

  WindowBuilder& title(std::string title);
  // Replaces the web view's own user agent entirely: requests and navigator.userAgent.
  WindowBuilder& user_agent(std::string user_agent);
  // Runs at the start of every document, before the page's scripts, in the order added.
  WindowBuilder& initialization_script(std::string source, bool main_frame_only);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double width, double height);
  WindowBuilder& position(double x, double y);
  // Applies a pop-up request's features: its position and size if given, and its web-view
  // configuration, with which the new web view is created.
  WindowBuilder& window_features(NewWindowFeatures features);
  WindowBuilder& on_new_window(NewWindowHandler handler);
  WindowBuilder& on_navigation(NavigationHandler handler);
  WindowBuilder& on_download(DownloadHandler handler);

  const WindowSettings& settings() const { return settings_; }

  // Creates the window; the label must be unique among open windows.
  Result<Window> build();

 private:
  std::shared_ptr<detail::AppState> app_;
  WindowSettings settings_;
};

}  // namespace shell
