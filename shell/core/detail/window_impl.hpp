// The backend side of a window: Window's public methods check that the window is still open and
// then call these hooks, which each backend implements. The hooks are Window's alone: whoever
// holds a WindowImpl goes through Window for them, and so through that check.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/page_menu.hpp"
#include "shell/menu.hpp"
#include "shell/window.hpp"

namespace shell::detail {

class WindowImpl : public std::enable_shared_from_this<WindowImpl> {
 public:
  WindowImpl(std::string label, NewWindowHandler on_new_window, NavigationHandler on_navigation,
             DownloadHandler on_download)
      : label_(std::move(label)),
        on_new_window_(std::move(on_new_window)),
        on_navigation_(std::move(on_navigation)),
        on_download_(std::move(on_download)) {}
  virtual ~WindowImpl();
  WindowImpl(const WindowImpl&) = delete;
  WindowImpl& operator=(const WindowImpl&) = delete;

  const std::string& label() const { return label_; }
  // Set once, when the window is built, before any handle to it is given out.
  const std::string& title() const { return title_; }
  void set_title(std::string title) { title_ = std::move(title); }
  bool is_open() const { return open_.load(); }
  void mark_closed() { open_.store(false); }

  // The handlers live with the web view.
  const NewWindowHandler& new_window_handler() const { return on_new_window_; }
  const NavigationHandler& navigation_handler() const { return on_navigation_; }
  const DownloadHandler& download_handler() const { return on_download_; }

  // A page's menu as this window's own menu bar, in place of the application menu, shown again
  // after each change to it; nullptr goes back to the application menu. Returns the page menu it
  // replaces. Main thread only, like the menus' change listeners.
  Result<std::shared_ptr<PageMenuSource>> set_page_menu(std::shared_ptr<PageMenuSource> menu);

 protected:
  friend class shell::Window;

  virtual Result<bool> is_focused_impl() const = 0;
  virtual Result<url::Url> url_impl() const = 0;
  virtual Status eval_impl(std::string_view script) const = 0;
  virtual Status call_page_impl(DocumentId document, std::int64_t callback, std::string payload,
                                Callback<void()> on_gone) const = 0;
  virtual Status eval_or_impl(std::string_view script, Callback<void()> instead) = 0;
  virtual Status reload_impl() = 0;
  virtual Status load_url_impl(const url::Url& address) = 0;

  virtual Result<double> scale_factor_impl() const = 0;
  virtual Result<PhysicalSize> inner_size_impl() const = 0;
  virtual Result<PhysicalPosition> outer_position_impl() const = 0;
  virtual Result<bool> is_maximized_impl() const = 0;
  virtual Result<bool> is_minimized_impl() const = 0;
  virtual Result<bool> is_visible_impl() const = 0;
  virtual Result<bool> is_decorated_impl() const = 0;
  virtual Result<bool> is_fullscreen_impl() const = 0;
  virtual Result<bool> is_resizable_impl() const = 0;
  virtual Result<std::vector<MonitorRect>> available_monitors_impl() const = 0;
  // The content area's position and the whole window's size, frame included.
  virtual Result<PhysicalPosition> inner_position_impl() const = 0;
  virtual Result<PhysicalSize> outer_size_impl() const = 0;
  // What the window lets the user do, as it was built or last set.
  virtual Result<bool> is_always_on_top_impl() const = 0;
  virtual Result<bool> is_closable_impl() const = 0;
  virtual Result<bool> is_enabled_impl() const = 0;
  virtual Result<bool> is_maximizable_impl() const = 0;
  virtual Result<bool> is_minimizable_impl() const = 0;
  // "light" or "dark".
  virtual Result<std::string> theme_impl() const = 0;
  // The web view's own area in physical pixels.
  virtual Result<PhysicalSize> webview_size_impl() const = 0;

  virtual Status set_decorations_impl(bool decorated) = 0;
  virtual Status set_position_impl(PhysicalPosition position) = 0;
  virtual Status set_inner_size_impl(PhysicalSize size) = 0;
  virtual Status maximize_impl() = 0;
  virtual Status unmaximize_impl() = 0;
  // Opens the web view's developer tools, or closes them when they are open.
  virtual Status toggle_devtools_impl() = 0;
  virtual Status set_fullscreen_impl(bool fullscreen) = 0;
  virtual Status show_impl() = 0;
  virtual Status set_focus_impl() = 0;
  virtual Status close_impl() = 0;
  // The window's own menu bar; nullopt shows the application menu again.
  virtual Status show_own_menu_impl(const std::optional<Menu>& menu) = 0;
  // Pops `menu` up over the window's content, at `at` (physical pixels from the content's top left
  // corner) or else at the mouse pointer.
  virtual Status popup_menu_impl(const Menu& menu, std::optional<PhysicalPosition> at) = 0;

 private:
  std::string label_;
  std::string title_;
  std::atomic<bool> open_{true};
  NewWindowHandler on_new_window_;
  NavigationHandler on_navigation_;
  DownloadHandler on_download_;
  std::shared_ptr<PageMenuSource> page_menu_;
  std::uint64_t page_menu_listener_ = 0;
};

}  // namespace shell::detail
