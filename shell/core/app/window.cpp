#include "shell/window.hpp"

#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "detail/window_impl.hpp"
#include "shell/app.hpp"

namespace shell {

Window::Window(std::shared_ptr<detail::WindowImpl> impl) : impl_(std::move(impl)) {}

const std::string& Window::label() const { return impl_->label(); }
bool Window::is_open() const { return impl_->is_open(); }

Status Window::check_open() const {
  if (impl_->is_open()) return {};
  return make_error("the window \"" + impl_->label() + "\" is closed");
}

// Every query and command first checks that the window still exists.
#define SHELL_WINDOW_QUERY(type, name)            \
  Result<type> Window::name() const {             \
    if (Status open = check_open(); !open) return open.error(); \
    return impl_->name##_impl();                  \
  }
SHELL_WINDOW_QUERY(bool, is_focused)
SHELL_WINDOW_QUERY(url::Url, url)
SHELL_WINDOW_QUERY(double, scale_factor)
SHELL_WINDOW_QUERY(PhysicalSize, inner_size)
SHELL_WINDOW_QUERY(PhysicalPosition, outer_position)
SHELL_WINDOW_QUERY(bool, is_maximized)
SHELL_WINDOW_QUERY(bool, is_minimized)
SHELL_WINDOW_QUERY(bool, is_visible)
SHELL_WINDOW_QUERY(bool, is_decorated)
SHELL_WINDOW_QUERY(bool, is_fullscreen)
SHELL_WINDOW_QUERY(bool, is_resizable)
SHELL_WINDOW_QUERY(std::vector<MonitorRect>, available_monitors)
SHELL_WINDOW_QUERY(PhysicalPosition, inner_position)
SHELL_WINDOW_QUERY(PhysicalSize, outer_size)
SHELL_WINDOW_QUERY(PhysicalSize, webview_size)
SHELL_WINDOW_QUERY(bool, is_always_on_top)
SHELL_WINDOW_QUERY(bool, is_closable)
SHELL_WINDOW_QUERY(bool, is_enabled)
SHELL_WINDOW_QUERY(bool, is_maximizable)
SHELL_WINDOW_QUERY(bool, is_minimizable)
SHELL_WINDOW_QUERY(std::string, theme)
#undef SHELL_WINDOW_QUERY

Result<std::string> Window::title() const {
  if (Status open = check_open(); !open) return open.error();
  return impl_->title();
}

Status Window::eval(std::string_view script) const {
  if (Status open = check_open(); !open) return open;
  return impl_->eval_impl(script);
}
Status Window::call_page(DocumentId document, std::int64_t callback, std::string payload,
                         Callback<void()> on_gone) const {
  if (Status open = check_open(); !open) return open;
  return impl_->call_page_impl(document, callback, std::move(payload), std::move(on_gone));
}
Status Window::eval_or(std::string_view script, Callback<void(const Window&)> instead) const {
  if (Status open = check_open(); !open) return open;
  // The window holds the callback: it refers back to the window without keeping it alive.
  std::weak_ptr<detail::WindowImpl> weak = impl_;
  return impl_->eval_or_impl(script, [weak, instead = std::move(instead)] {
    if (std::shared_ptr<detail::WindowImpl> impl = weak.lock(); impl && impl->is_open()) {
      instead(Window(impl));
    }
  });
}
Status Window::reload() const {
  if (Status open = check_open(); !open) return open;
  return impl_->reload_impl();
}
Status Window::load_url(const url::Url& address) const {
  if (Status open = check_open(); !open) return open;
  return impl_->load_url_impl(address);
}
Status Window::set_decorations(bool decorated) const {
  if (Status open = check_open(); !open) return open;
  return impl_->set_decorations_impl(decorated);
}
Status Window::set_position(PhysicalPosition position) const {
  if (Status open = check_open(); !open) return open;
  return impl_->set_position_impl(position);
}
Status Window::set_inner_size(PhysicalSize size) const {
  if (Status open = check_open(); !open) return open;
  return impl_->set_inner_size_impl(size);
}
Status Window::maximize() const {
  if (Status open = check_open(); !open) return open;
  return impl_->maximize_impl();
}
Status Window::unmaximize() const {
  if (Status open = check_open(); !open) return open;
  return impl_->unmaximize_impl();
}
Status Window::toggle_devtools() const {
  if (Status open = check_open(); !open) return open;
  return impl_->toggle_devtools_impl();
}
Status Window::popup_menu(const Menu& menu, std::optional<PhysicalPosition> at) const {
  if (Status open = check_open(); !open) return open;
  return impl_->popup_menu_impl(menu, at);
}
Status Window::set_fullscreen(bool fullscreen) const {
  if (Status open = check_open(); !open) return open;
  return impl_->set_fullscreen_impl(fullscreen);
}
Status Window::show() const {
  if (Status open = check_open(); !open) return open;
  return impl_->show_impl();
}
Status Window::set_focus() const {
  if (Status open = check_open(); !open) return open;
  return impl_->set_focus_impl();
}
Status Window::close() const {
  if (Status open = check_open(); !open) return open;
  return impl_->close_impl();
}

WindowBuilder::WindowBuilder(const AppHandle& app, std::string label, WebviewUrl url)
    : app_(detail::state_of(app)) {
  settings_.label = std::move(label);
  settings_.url = std::move(url);
}
WindowBuilder::WindowBuilder(WindowBuilder&&) noexcept = default;
WindowBuilder& WindowBuilder::operator=(WindowBuilder&&) noexcept = default;
WindowBuilder::~WindowBuilder() = default;

WindowBuilder& WindowBuilder::title(std::string title) {
  settings_.title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::user_agent(std::string user_agent) {
  settings_.user_agent = std::move(user_agent);
  return *this;
}
WindowBuilder& WindowBuilder::initialization_script(std::string source, bool main_frame_only) {
  settings_.init_scripts.push_back({std::move(source), main_frame_only});
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  settings_.inner_size = LogicalSize{width, height};
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  settings_.min_inner_size = LogicalSize{width, height};
  return *this;
}
WindowBuilder& WindowBuilder::position(double x, double y) {
  settings_.position = LogicalPosition{x, y};
  return *this;
}
WindowBuilder& WindowBuilder::window_features(NewWindowFeatures features) {
  if (features.position) settings_.position = features.position;
  if (features.size) settings_.inner_size = features.size;
  settings_.related_webview = std::move(features.opener);
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler) {
  settings_.on_new_window = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHandler handler) {
  settings_.on_navigation = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_download(DownloadHandler handler) {
  settings_.on_download = std::move(handler);
  return *this;
}

Result<Window> WindowBuilder::build() {
  if (!app_) return make_error("the window builder was already used");
  auto app = std::move(app_);
  return app->create_window(std::move(settings_));
}

}  // namespace shell
