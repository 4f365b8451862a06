// A GTK window holding a menu bar and a WebKit web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "detail/window_impl.hpp"
#include "gobject_ptr.hpp"
#include "gtk_backend.hpp"
#include "gtk_menu.hpp"
#include "gtk_page_recovery.hpp"

namespace shell::gtk {

class GtkWindowImpl final : public detail::WindowImpl {
 public:
  GtkWindowImpl(GtkBackend& backend, WindowSettings& settings);
  ~GtkWindowImpl() override;

  // Creates the widgets, connects every signal and starts the first load.
  void realize(WindowSettings& settings, const std::vector<InitScript>& scripts);
  // The application menu changed: shown unless the window has a menu of its own.
  void app_menu_changed();

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  GtkBackend& backend() const { return backend_; }
  PageRecovery& recovery() { return recovery_; }

  Result<bool> is_focused_impl() const override;
  Result<url::Url> url_impl() const override;
  Status eval_impl(std::string_view script) const override;
  Status call_page_impl(DocumentId document, std::int64_t callback, std::string payload,
                        Callback<void()> on_gone) const override;
  Status eval_or_impl(std::string_view script, Callback<void()> instead) override;
  Status reload_impl() override;
  Status load_url_impl(const url::Url& address) override;
  Result<double> scale_factor_impl() const override;
  Result<PhysicalSize> inner_size_impl() const override;
  Result<PhysicalPosition> outer_position_impl() const override;
  Result<bool> is_maximized_impl() const override;
  Result<bool> is_minimized_impl() const override;
  Result<bool> is_visible_impl() const override;
  Result<bool> is_decorated_impl() const override;
  Result<bool> is_fullscreen_impl() const override;
  Result<bool> is_resizable_impl() const override;
  Result<std::vector<MonitorRect>> available_monitors_impl() const override;
  Result<PhysicalPosition> inner_position_impl() const override;
  Result<PhysicalSize> outer_size_impl() const override;
  Result<bool> is_always_on_top_impl() const override;
  Result<bool> is_closable_impl() const override;
  Result<bool> is_enabled_impl() const override;
  Result<bool> is_maximizable_impl() const override;
  Result<bool> is_minimizable_impl() const override;
  Result<std::string> theme_impl() const override;
  Result<PhysicalSize> webview_size_impl() const override;
  Status set_decorations_impl(bool decorated) override;
  Status set_position_impl(PhysicalPosition position) override;
  Status set_inner_size_impl(PhysicalSize size) override;
  Status maximize_impl() override;
  Status unmaximize_impl() override;
  Status toggle_devtools_impl() override;
  Status set_fullscreen_impl(bool fullscreen) override;
  Status show_impl() override;
  Status set_focus_impl() override;
  Status close_impl() override;
  Status show_own_menu_impl(const std::optional<Menu>& menu) override;
  Status popup_menu_impl(const Menu& menu, std::optional<PhysicalPosition> at) override;

  // Signal handlers, named after their signals.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_ready_to_show(WebKitWebView*, gpointer self);

  // Carries out a predefined menu action in this window.
  void perform(PredefinedAction action);

 private:
  Status check_widgets() const;
  double scale() const;
  // The widget's window-system window, once realised.
  GdkWindow* gdk_window() const;
  void emit(const WindowEvent& event);
  // Builds the menu bar now from the window's own menu or the application menu.
  void render_menu_bar();
  // Builds it once the current event is handled: an item may change its menu from its own
  // activation, and a page that builds a menu item by item is shown once.
  void schedule_menu_bar();
  void drop_popup();

  GtkBackend& backend_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menubar_ = nullptr;
  GObjectPtr<GtkAccelGroup> accel_group_;
  // Heard by the menu bar and pop-ups: a predefined action is the window's, others the app's.
  MenuItemChosen menu_item_chosen_{[this](const MenuItem& item) {
    if (item.action) {
      perform(*item.action);
    } else {
      backend().app().on_menu_item(item);
    }
  }};
  std::optional<Menu> own_menu_;
  guint menu_bar_idle_ = 0;
  // The last pop-up menu, kept (with a reference of ours) until the next or until the window goes.
  GObjectPtr<GtkWidget> popup_;
  WebKitWebView* web_view_ = nullptr;
  PageRecovery recovery_{backend_};
  std::shared_ptr<const detail::WebviewConfiguration> related_;
  PhysicalSize last_size_{};
  PhysicalPosition last_position_{};
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  // Set once anything places the window after it was built (its saved geometry, say), so that
  // a pop-up's requested position, known only when it is ready to show, does not override it.
  bool placed_after_build_ = false;
};

// The configuration a pop-up request hands over: the opener, to relate the new web view to.
struct GtkWebviewConfiguration final : detail::WebviewConfiguration {
  explicit GtkWebviewConfiguration(WebKitWebView* view)
      : opener(WEBKIT_WEB_VIEW(g_object_ref(view))) {}
  GObjectPtr<WebKitWebView> opener;
};

}  // namespace shell::gtk
