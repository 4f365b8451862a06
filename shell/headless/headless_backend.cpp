/*
 * Records in memory what the application asks of windows and of the desktop, so tests can read it
 * back instead of driving a real display. Each window keeps its own state, such as size, position,
 * flags, menu and popups, in plain fields. State shared between windows sits on the backend under
 * its mutex: focus, evaluated scripts, page calls, loads, opened URLs, notifications, badge counts
 * and exit status. Two static slots let a test fail the next application build or its first
 * window; initialize takes both, and create_window takes the window error once. run_loop replaces
 * the event loop and ends the process.
 */
#include "headless_backend.hpp"

#include "commands/base_directories.hpp"
#include "shell/download_naming.hpp"

#include <cmath>
#include <cstdlib>

namespace shell::headless {

namespace {
// Test controls of the next application build; the only state outside an application.
std::optional<Error>& next_app_build_error() {
  // Function-local statics, set before an application is built and taken by initialize, which
  // clears each one it finds set.
  static std::optional<Error> error;
  return error;
}
std::optional<Error>& first_window_build_error() {
  static std::optional<Error> error;
  return error;
}
}  // namespace

// A second call before a build replaces the first, still unused error.
void fail_next_app_build(Error error) { next_app_build_error() = std::move(error); }
void fail_first_window_build(Error error) { first_window_build_error() = std::move(error); }

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, WindowSettings& built,
                               std::vector<InitScript> all_scripts)
    : WindowImpl(built.label, std::move(built.on_new_window), std::move(built.on_navigation),
                 std::move(built.on_download)),
      scripts(std::move(all_scripts)),
      backend_(backend) {
  // Copies every setting except the handlers, which the base constructor has already moved out of
  // `built`; that is why `built` is not const.
  settings.label = built.label;
  settings.url = built.url;
  settings.title = built.title;
  settings.user_agent = built.user_agent;
  settings.init_scripts = built.init_scripts;
  settings.inner_size = built.inner_size;
  settings.min_inner_size = built.min_inner_size;
  settings.position = built.position;
  settings.related_webview = built.related_webview;
  if (built.url.kind == WebviewUrl::Kind::External) {
    current_url = built.url.external;
  } else {
    current_url = url::parse("app://localhost/" + built.url.app_path);
  }
  // Logical values are scaled to physical ones and rounded to the nearest integer: a width of
  // 100.4 at scale 1.5 gives lround(150.6) = 151. Without a size the window keeps 800×600, and
  // without a position it keeps 0,0.
  const double scale = backend.scale;
  if (built.inner_size) {
    size = {static_cast<std::uint32_t>(std::lround(built.inner_size->width * scale)),
            static_cast<std::uint32_t>(std::lround(built.inner_size->height * scale))};
  }
  if (built.position) {
    position = {static_cast<std::int32_t>(std::lround(built.position->x * scale)),
                static_cast<std::int32_t>(std::lround(built.position->y * scale))};
  }
}

Result<bool> HeadlessWindow::is_focused_impl() const {
  // Checked before the lock, so a failing query never reads backend state.
  if (focus_query_fails) return make_error("focus query failed");
  std::lock_guard lock(backend_.mutex);
  return backend_.focused == this;
}

Result<url::Url> HeadlessWindow::url_impl() const {
  if (!current_url) return make_error("the web view has no address");
  return *current_url;
}

Status HeadlessWindow::eval_impl(std::string_view script) const {
  std::lock_guard lock(backend_.mutex);
  if (backend_.system_calls_fail) return make_error("script evaluation failed");
  // Stored with the window's label, in call order, for a test to inspect; nothing runs the script.
  backend_.scripts.push_back({label(), std::string(script)});
  return {};
}

Status HeadlessWindow::call_page_impl(DocumentId document, std::int64_t callback,
                                      std::string payload, Callback<void()> on_gone) const {
  {
    std::lock_guard lock(backend_.mutex);
    // A call to a live document is only recorded; a call to an ended document reports success and
    // runs on_gone instead.
    if (!ended_documents.contains(document)) {
      backend_.page_calls.push_back({label(), document, callback, std::move(payload)});
      return {};
    }
  }
  // As the web process answers for a document that is gone; outside the lock, since the
  // owner drops what the document registered.
  on_gone();
  return {};
}

Status HeadlessWindow::eval_or_impl(std::string_view script, Callback<void()> instead) {
  // Without a page able to run scripts, the fallback runs and the call succeeds. Otherwise this
  // behaves exactly like eval_impl, including its failure while system calls fail.
  if (!page_runs_scripts) {
    instead();
    return {};
  }
  return eval_impl(script);
}

Status HeadlessWindow::reload_impl() {
  std::lock_guard lock(backend_.mutex);
  // A reload is recorded with the marker "reload", where a load records the target's href.
  backend_.native_loads.push_back({label(), "reload"});
  return {};
}

Status HeadlessWindow::load_url_impl(const url::Url& address) {
  {
    std::lock_guard lock(backend_.mutex);
    backend_.native_loads.push_back({label(), address.href()});
  }
  // current_url is the window's own field rather than backend state, so it is set after the lock
  // is released.
  current_url = address;
  return {};
}

Result<double> HeadlessWindow::scale_factor_impl() const { return backend_.scale; }

Result<std::vector<MonitorRect>> HeadlessWindow::available_monitors_impl() const {
  std::lock_guard lock(backend_.mutex);
  return backend_.monitors;
}

Result<std::filesystem::path> HeadlessBackend::download_folder() {
  std::optional<std::filesystem::path> session, home;
  // The session's download directory from user-dirs, and HOME when it is set and non-empty, both
  // go to choose_download_folder, which picks between them.
  if (std::optional<std::string> folder = detail::user_dirs_folder("XDG_DOWNLOAD_DIR")) {
    session = *folder;
  }
  if (const char* value = std::getenv("HOME"); value && *value) home = value;
  return choose_download_folder(session, home);
}

Result<PhysicalPosition> HeadlessBackend::cursor_position() {
  std::lock_guard lock(mutex);
  return cursor;
}

// These setters only store the value and take no lock, unlike focus, which lives on the backend.
Status HeadlessWindow::set_decorations_impl(bool value) {
  decorated = value;
  return {};
}
Status HeadlessWindow::set_position_impl(PhysicalPosition value) {
  position = value;
  return {};
}
Status HeadlessWindow::set_inner_size_impl(PhysicalSize value) {
  size = value;
  return {};
}
Status HeadlessWindow::maximize_impl() {
  maximized = true;
  return {};
}
Status HeadlessWindow::unmaximize_impl() {
  maximized = false;
  return {};
}
Status HeadlessWindow::toggle_devtools_impl() {
  devtools_open = !devtools_open;
  return {};
}
Status HeadlessWindow::set_fullscreen_impl(bool value) {
  fullscreen = value;
  return {};
}
Status HeadlessWindow::show_impl() {
  visible = true;
  return {};
}
Status HeadlessWindow::set_focus_impl() {
  std::lock_guard lock(backend_.mutex);
  // Focus is backend-wide: setting it on this window takes it from whichever window had it, and
  // is_focused_impl compares against this pointer.
  backend_.focused = this;
  return {};
}
Status HeadlessWindow::close_impl() {
  backend_.close_window(*this);
  return {};
}

Status HeadlessWindow::show_own_menu_impl(const std::optional<Menu>& menu) {
  std::lock_guard lock(backend_.mutex);
  if (backend_.system_calls_fail) return make_error("the menu bar could not be built");
  own_menu = menu;
  return {};
}

Status HeadlessWindow::popup_menu_impl(const Menu& menu, std::optional<PhysicalPosition> at) {
  std::lock_guard lock(backend_.mutex);
  if (backend_.system_calls_fail) return make_error("the menu could not be shown");
  popups.push_back({menu, at});
  return {};
}

void HeadlessBackend::close_window(HeadlessWindow& window) {
  // The owning pointer keeps the window alive through both notifications, even if the application
  // drops its own reference while handling them.
  std::shared_ptr<detail::WindowImpl> self = window.shared_from_this();
  // The close request comes before focus is cleared and before destruction is reported. Neither
  // call runs under the mutex, so a handler that calls a locking method of this backend does not
  // deadlock.
  app->on_window_event(self, window_event::CloseRequested{});
  {
    std::lock_guard lock(mutex);
    if (focused == &window) focused = nullptr;
  }
  app->on_window_destroyed(self);
}

Status HeadlessBackend::initialize(detail::AppState& state) {
  app = &state;
  // The first-window error moves to next_window_error, so it fails only the next create_window. It
  // is moved before the app error is returned, so both failures can be armed at once.
  if (auto& error = first_window_build_error(); error) {
    next_window_error = std::move(*error);
    error.reset();
  }
  if (auto& error = next_app_build_error(); error) {
    Error failure = std::move(*error);
    error.reset();
    return failure;
  }
  return {};
}

Result<std::shared_ptr<detail::WindowImpl>> HeadlessBackend::create_window(
    detail::AppState&, WindowSettings& settings, std::vector<InitScript> all_scripts) {
  {
    std::lock_guard lock(mutex);
    // The armed error is used once, so the window after the failing one builds normally.
    if (next_window_error) {
      Error failure = std::move(*next_window_error);
      next_window_error.reset();
      return failure;
    }
  }
  return std::shared_ptr<detail::WindowImpl>(
      std::make_shared<HeadlessWindow>(*this, settings, std::move(all_scripts)));
}

Status HeadlessBackend::install_menu(detail::AppState&, const std::optional<Menu>& menu) {
  std::lock_guard lock(mutex);
  ++menus_installed;
  app_menu = menu;
  return {};
}

Status HeadlessBackend::open_url(std::string_view url) {
  std::lock_guard lock(mutex);
  if (system_calls_fail) return make_error("no application handles this URL");
  opened.emplace_back(url);
  return {};
}

Status HeadlessBackend::notify(const AppContext& context, std::string_view title,
                               std::string_view body) {
  std::lock_guard lock(mutex);
  if (system_calls_fail) return make_error("the notification service is not reachable");
  shown.push_back({context.config.identity.product_name, std::string(title), std::string(body)});
  return {};
}

Status HeadlessBackend::set_badge_count(const AppContext&, std::optional<std::int64_t> count) {
  std::lock_guard lock(mutex);
  if (system_calls_fail) return make_error("the session bus is not reachable");
  badge_counts.push_back(count);
  return {};
}

void HeadlessBackend::run_loop(detail::AppState& state) {
  // Stands in for a whole run: setup, then the user closes the last window.
  state.on_loop_ready();
  // exit_status is read after request_exit, so a status set through terminate during it is the one
  // used. std::_Exit ends the process without destructors or atexit handlers, so this never
  // returns.
  if (!exit_status) state.request_exit(0);
  std::_Exit(exit_status.value_or(0));
}

void HeadlessBackend::terminate(detail::AppState&, int status) {
  std::lock_guard lock(mutex);
  // Only records the status; the process ends in run_loop.
  exit_status = status;
}

}  // namespace shell::headless
