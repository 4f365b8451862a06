#include "detail/handles.hpp"
#include "headless_backend.hpp"

namespace shell::headless {
namespace {

HeadlessBackend& backend_of(const AppHandle& app) {
  return static_cast<HeadlessBackend&>(detail::state_of(app)->backend());
}

HeadlessWindow& window_of(const Window& window) {
  return static_cast<HeadlessWindow&>(detail::impl_of(window));
}

std::shared_ptr<detail::WindowImpl> shared_of(const Window& window) {
  return detail::impl_of(window).shared_from_this();
}

}  // namespace

Result<AppHandle> start(AppBuilder builder, AppContext context) {
  auto state = std::make_shared<detail::AppState>(std::move(context), std::move(builder),
                                                  detail::make_backend());
  if (Status status = state->build(); !status) return status.error();
  if (Status status = state->run_setup(); !status) return status.error();
  return state->handle();
}

void fail_next_window_build(const AppHandle& app, Error error) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  backend.next_window_error = std::move(error);
}

void fail_system_calls(const AppHandle& app, bool fail) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  backend.system_calls_fail = fail;
}

void set_focus(const AppHandle& app, const std::optional<Window>& window) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  backend.focused = window ? &detail::impl_of(*window) : nullptr;
}

void set_current_url(const Window& window, url::Url url) { window_of(window).current_url = url; }

void fail_focus_query(const Window& window, bool fail) {
  window_of(window).focus_query_fails = fail;
}

void set_page_runs_scripts(const Window& window, bool runs) {
  window_of(window).page_runs_scripts = runs;
}

std::vector<NativeLoad> native_loads(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  return backend.native_loads;
}

std::vector<EvaluatedScript> evaluated_scripts(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  return backend.scripts;
}

std::vector<PageCall> page_calls(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  return backend.page_calls;
}

std::vector<std::string> opened_urls(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  return backend.opened;
}

std::vector<ShownNotification> notifications(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  return backend.shown;
}

std::vector<std::optional<std::int64_t>> badge_counts(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  return backend.badge_counts;
}

std::optional<int> exit_status(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  return backend.exit_status;
}

const WindowSettings& settings_of(const Window& window) { return window_of(window).settings; }
std::vector<InitScript> scripts_of(const Window& window) { return window_of(window).scripts; }

InstalledHandlers handlers_of(const Window& window) {
  const detail::WindowImpl& impl = detail::impl_of(window);
  return {static_cast<bool>(impl.new_window_handler()), static_cast<bool>(impl.navigation_handler()),
          static_cast<bool>(impl.download_handler())};
}

NewWindowResponse request_new_window(const Window& opener, url::Url url,
                                     NewWindowFeatures features) {
  const NewWindowHandler& handler = detail::impl_of(opener).new_window_handler();
  if (!handler) return NewWindowResponse::allow();
  return handler(std::move(url), std::move(features));
}

bool request_navigation(const Window& window, const url::Url& url) {
  const NavigationHandler& handler = detail::impl_of(window).navigation_handler();
  if (!handler) return true;
  const bool go_ahead = handler(url);
  if (go_ahead && detail::impl_of(window).is_open()) window_of(window).current_url = url;
  return go_ahead;
}

bool download_requested(const Window& window, const url::Url& url,
                        std::filesystem::path& destination) {
  const DownloadHandler& handler = detail::impl_of(window).download_handler();
  if (!handler) return true;
  DownloadEvent event = DownloadRequested{url, destination};
  return handler(Webview(window), event);
}

void download_finished(const Window& window, const url::Url& url,
                       std::optional<std::filesystem::path> path, bool success) {
  const DownloadHandler& handler = detail::impl_of(window).download_handler();
  if (!handler) return;
  DownloadEvent event = DownloadFinished{url, std::move(path), success};
  (void)handler(Webview(window), event);
}

void menu_event(const AppHandle& app, const std::string& id) {
  detail::state_of(app)->on_menu_event(id);
}

bool choose_menu_item(const Window& window, std::string_view id) {
  const std::optional<Menu> shown = shown_menu(window);
  const MenuItem* item = shown ? shown->find(id) : nullptr;
  if (!item) return false;
  const MenuItem chosen = *item;
  window_of(window).backend().app->on_menu_item(chosen);
  return true;
}

Result<nlohmann::json> invoke(const Window& window, std::string_view frame_url,
                              std::string_view key, const nlohmann::json& args) {
  return invoke_in_page(window, frame_url, frame_url, 1, key, args);
}

Result<nlohmann::json> invoke(const Window& window, std::string_view frame_url, DocumentId document,
                              std::string_view key, const nlohmann::json& args) {
  return invoke_in_page(window, frame_url, frame_url, document, key, args);
}

Result<nlohmann::json> invoke_in_page(const Window& window, std::string_view top_url,
                                      std::string_view frame_url, DocumentId document,
                                      std::string_view key, const nlohmann::json& args) {
  detail::AppState& state = *window_of(window).backend().app;
  return state.commands().invoke(state.handle(), window, frame_url, top_url, document, key, args);
}

void end_document(const Window& window, DocumentId document) {
  HeadlessWindow& headless = window_of(window);
  std::lock_guard lock(headless.backend().mutex);
  headless.ended_documents.insert(document);
}

void user_resize(const Window& window, PhysicalSize size) {
  window_of(window).size = size;
  window_of(window).backend().app->on_window_event(shared_of(window), window_event::Resized{size});
}

void user_move(const Window& window, PhysicalPosition position) {
  window_of(window).position = position;
  window_of(window).backend().app->on_window_event(shared_of(window),
                                                   window_event::Moved{position});
}

void user_close(const Window& window) { window_of(window).backend().close_window(window_of(window)); }

void user_quit(const AppHandle& app) {
  detail::state_of(app)->request_exit(0);
}

void set_monitors(const AppHandle& app, std::vector<MonitorRect> monitors) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  backend.monitors = std::move(monitors);
}

void set_scale_factor(const AppHandle& app, double scale) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  backend.scale = scale;
}

void set_cursor_position(const AppHandle& app, PhysicalPosition position) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  backend.cursor = position;
}

void set_theme(const Window& window, std::string theme) {
  window_of(window).theme = std::move(theme);
}

bool devtools_open(const Window& window) {
  return window_of(window).devtools_open;
}

std::optional<Menu> shown_menu(const Window& window) {
  HeadlessWindow& impl = window_of(window);
  std::lock_guard lock(impl.backend().mutex);
  return impl.own_menu ? impl.own_menu : impl.backend().app_menu;
}

std::vector<ShownPopup> popups(const Window& window) {
  HeadlessWindow& impl = window_of(window);
  std::lock_guard lock(impl.backend().mutex);
  return impl.popups;
}

}  // namespace shell::headless

namespace shell::detail {
std::unique_ptr<Backend> make_backend() { return std::make_unique<headless::HeadlessBackend>(); }
}  // namespace shell::detail
