/*
 * Implements a shell window on GTK 3 and WebKitGTK: a toplevel holding a vertical box, with an
 * optional menu bar on top and the web view below. realize builds the widgets, settings and user
 * scripts, connects every signal with this object as data, and must run before any *_impl method,
 * each of which first checks that the widgets exist. Public sizes and positions are in physical
 * pixels; GTK takes logical ones, so each value is multiplied or divided by the window's scale
 * factor. last_position_ and last_size_ hold the geometry the program itself asked for, so
 * configure events that only confirm it emit no Moved or Resized. Teardown runs in on_destroy when
 * GTK destroys the window and in the destructor otherwise; both disconnect handlers, cancel the
 * pending menu-bar rebuild and drop the pop-up menu.
 */
#include "gtk_window.hpp"

#include <cmath>

#include "detail/handles.hpp"
#include "gtk_bridge.hpp"
#include "gtk_downloads.hpp"
#include "gtk_menu.hpp"
#include "gtk_popup_position.hpp"
#include "webkit_ptr.hpp"

namespace shell::gtk {
namespace {

// A window of the web view's own, outside the application's windows: shown when the page is
// ready, gone when the page closes it.
GtkWidget* web_view_own_window(WebKitWebView* opener) {
  // Related to the opener, so the page that called window.open keeps its handle on the new view.
  GtkWidget* view = webkit_web_view_new_with_related_view(opener);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Swapped, so the window, not the view, is the argument: WebKit decides when the page is ready
  // to be shown.
  g_signal_connect_swapped(view, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  // Destroying the window destroys the view it contains as well.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  // The view is returned, not its window: the create signal expects the new web view.
  return view;
}

// Logical pixels, used when the settings give no inner size.
constexpr double kDefaultWidth = 800;
constexpr double kDefaultHeight = 600;

// Rounds to the nearest logical pixel; for example, 1501 physical pixels at scale 2 give 750.5,
// which lround makes 751.
std::int32_t to_logical(std::int64_t physical, double scale) {
  return static_cast<std::int32_t>(std::lround(static_cast<double>(physical) / scale));
}

}  // namespace

// Moves the handlers out of settings, which leaves them empty there; the widgets are made only in
// realize.
GtkWindowImpl::GtkWindowImpl(GtkBackend& backend, WindowSettings& settings)
    : WindowImpl(settings.label, std::move(settings.on_new_window),
                 std::move(settings.on_navigation), std::move(settings.on_download)),
      backend_(backend),
      related_(settings.related_webview) {}

GtkWindowImpl::~GtkWindowImpl() {
  // Handlers hold this object as their data: disconnect them before the window can outlive it.
  recovery_.detach();
  // Both windows' handlers are disconnected before the window is destroyed, so on_destroy never
  // runs on an object that is being torn down.
  if (web_view_) g_signal_handlers_disconnect_by_data(web_view_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  // The idle source carries this object as its data; left in place, it would run after the object
  // is gone.
  if (menu_bar_idle_) g_source_remove(menu_bar_idle_);
  drop_popup();
  backend_.remove_window(this);
}

void GtkWindowImpl::realize(WindowSettings& settings, const std::vector<InitScript>& scripts) {
  // The steps below are in order: widgets, web settings and scripts, web view, signals, showing,
  // loading, menu bar, geometry, and registration with the backend last.
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  // Logical pixels, as gtk_window_set_default_size takes them.
  const LogicalSize size = settings.inner_size.value_or(LogicalSize{kDefaultWidth, kDefaultHeight});
  gtk_window_set_default_size(window_, static_cast<gint>(std::lround(size.width)),
                              static_cast<gint>(std::lround(size.height)));
  if (settings.position) {
    gtk_window_move(window_, static_cast<gint>(std::lround(settings.position->x)),
                    static_cast<gint>(std::lround(settings.position->y)));
  }

  // The menu bar goes at the start of the box and the web view at its end.
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (settings.min_inner_size) {
    // The window can't be made smaller than what its content asks for.
    gtk_widget_set_size_request(box_,
                                static_cast<gint>(std::lround(settings.min_inner_size->width)),
                                static_cast<gint>(std::lround(settings.min_inner_size->height)));
  }
  gtk_container_add(GTK_CONTAINER(window_), box_);
  // Replaced on every menu-bar render, so it must exist before the first one.
  accel_group_.reset(gtk_accel_group_new());
  gtk_window_add_accel_group(window_, accel_group_.get());

  // These owners drop only the local references when realize returns, after the web view has been
  // given the settings and the manager.
  const GObjectPtr<WebKitSettings> owned_settings(webkit_settings_new());
  WebKitSettings* web_settings = owned_settings.get();
  if (settings.user_agent)
    webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());
  // Lets scripts open windows without a user gesture, so such calls reach on_create and the
  // new-window handler.
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, TRUE);
  if (backend_.software_rendering()) {
    // Measured under Xvfb: first paint in less than half the time, and about 150 MiB less.
    webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  const GObjectPtr<WebKitUserContentManager> owned_content(webkit_user_content_manager_new());
  WebKitUserContentManager* content = owned_content.get();
  // Each caller script runs at document start, in the top frame only or in every frame.
  for (const InitScript& script : scripts) {
    const WebKitUserScriptPtr user_script(
        webkit_user_script_new(script.source.c_str(),
                               script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, user_script.get());
  }
  // Added for every window, pop-ups included, so window.open in any frame is filtered before the
  // page's scripts run.
  add_popup_position_script(content);
  // Null for a window not opened through on_create, and for a configuration of another type.
  auto* related = dynamic_cast<const GtkWebviewConfiguration*>(related_.get());
  if (related) {
    // A pop-up's web view is related to its opener, which is what lets the opener's page
    // script the new one (window.opener, the returned WindowProxy).
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                             related->opener.get(), "settings", web_settings,
                                             "user-content-manager", content, nullptr));
  } else {
    // A window without an opener uses the backend's shared web context; a related view takes the
    // opener's context instead.
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                             backend_.web_context(), "settings", web_settings,
                                             "user-content-manager", content, nullptr));
  }
  // Attached before the web view is packed into the box.
  recovery_.attach(web_view_, GTK_BOX(box_));
  // Packed at the end, so the menu bar, packed later at the start, sits above it.
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(web_view_), TRUE, TRUE, 0);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_event), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
  // Only pop-ups get ready-to-show, where the page's requested position is applied.
  if (related) g_signal_connect(web_view_, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
  connect_bridge(*this);

  // Shown before its page is requested: starting the web process takes a while, and the window
  // asks to be mapped in the meantime.
  gtk_widget_show_all(GTK_WIDGET(window_));
  // Keyboard input goes to the page, not to the window.
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  if (settings.url.kind == WebviewUrl::Kind::External) {
    // A pop-up's web view is left empty: the web view loads the requested page into it.
    if (!related) webkit_web_view_load_uri(web_view_, settings.url.external.href().c_str());
  } else {
    const std::string uri = "app://localhost/" + settings.url.app_path;
    webkit_web_view_load_uri(web_view_, uri.c_str());
  }
  // The menu bar is built once the page is on its way, and once only: a menu installed right
  // after the window (as the application's own replaces the default one at start-up) is the
  // one built, still before the window's first frame.
  schedule_menu_bar();
  // Where the window was asked to be: configure events that merely confirm it are no moves.
  const double s = scale();
  // Physical pixels: 800 by 600 logical at scale 2 is stored as 1600 by 1200, so a configure event
  // reporting that size emits no Resized.
  last_size_ = {static_cast<std::uint32_t>(std::lround(size.width * s)),
                static_cast<std::uint32_t>(std::lround(size.height * s))};
  // Without a requested position, last_position_ keeps its earlier value, and the first configure
  // event at a different place emits Moved.
  if (settings.position) {
    last_position_ = {static_cast<std::int32_t>(std::lround(settings.position->x * s)),
                      static_cast<std::int32_t>(std::lround(settings.position->y * s))};
  }
  backend_.add_window(this);
}

void GtkWindowImpl::app_menu_changed() {
  // A change to the application's menu doesn't show while the window has its own.
  if (!own_menu_) schedule_menu_bar();
}

Status GtkWindowImpl::show_own_menu_impl(const std::optional<Menu>& menu) {
  if (Status widgets = check_widgets(); !widgets) return widgets;
  // std::nullopt returns the window to the application's menu, which render_menu_bar picks when
  // own_menu_ is empty.
  own_menu_ = menu;
  schedule_menu_bar();
  return {};
}

void GtkWindowImpl::schedule_menu_bar() {
  // A rebuild is already pending: it will read the latest menu, so one is enough.
  if (menu_bar_idle_) return;
  // At the events' own priority, not an idle one: the bar is rebuilt once per burst of changes,
  // yet before any key press that comes after them, so a new shortcut works as soon as the page
  // that set it has its answer.
  menu_bar_idle_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkWindowImpl*>(data);
        // Cleared before rendering, so a change made after this point schedules a new rebuild.
        self->menu_bar_idle_ = 0;
        self->render_menu_bar();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkWindowImpl::render_menu_bar() {
  // The window is gone; there is no box to put a bar in.
  if (!box_) return;
  const std::optional<Menu>& menu = own_menu_ ? own_menu_ : backend_.menu();
  if (menubar_) {
    gtk_widget_destroy(menubar_);
    menubar_ = nullptr;
  }
  // Accelerators of the old menu go with it.
  gtk_window_remove_accel_group(window_, accel_group_.get());
  accel_group_.reset(gtk_accel_group_new());
  gtk_window_add_accel_group(window_, accel_group_.get());
  if (!menu) return;
  menubar_ = build_menubar(*menu, menu_item_chosen_, accel_group_.get());
  gtk_box_pack_start(GTK_BOX(box_), menubar_, FALSE, FALSE, 0);
  // Index 0 keeps the bar above the web view and anything else in the box.
  gtk_box_reorder_child(GTK_BOX(box_), menubar_, 0);
  gtk_widget_show_all(menubar_);
}

void GtkWindowImpl::drop_popup() {
  if (!popup_) return;
  gtk_widget_destroy(popup_.get());
  // Destroying it doesn't drop popup_'s own reference; reset does.
  popup_.reset();
}

// `at` is in physical pixels, relative to the web view; without it, the menu opens at the pointer.
Status GtkWindowImpl::popup_menu_impl(const Menu& menu, std::optional<PhysicalPosition> at) {
  if (Status widgets = check_widgets(); !widgets) return widgets;
  GtkWidget* toplevel = GTK_WIDGET(window_);
  GdkWindow* surface = gtk_widget_get_window(toplevel);
  // The toplevel has no GDK window yet, so there is nothing to place the menu against.
  if (!surface) return make_error("the window \"" + label() + "\" is not shown");
  // GTK places pop-ups in logical pixels of the toplevel's window.
  gint x = 0, y = 0;
  if (at) {
    const double s = scale();
    // For example, (300, 200) at scale 2 becomes (150, 100) in the view, then is moved by the
    // view's offset in the toplevel, below the menu bar if there is one.
    gtk_widget_translate_coordinates(GTK_WIDGET(web_view_), toplevel,
                                     static_cast<gint>(std::lround(at->x / s)),
                                     static_cast<gint>(std::lround(at->y / s)), &x, &y);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(toplevel));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("there is no pointer device");
    // Already logical and relative to the toplevel's window.
    gdk_window_get_device_position(surface, pointer, &x, &y, nullptr);
  }
  // Only one pop-up menu at a time: a new one replaces the old.
  drop_popup();
  // Sinking the floating reference makes popup_ the menu's owner until drop_popup.
  popup_.reset(GTK_WIDGET(g_object_ref_sink(build_popup_menu(menu, menu_item_chosen_))));
  gtk_menu_attach_to_widget(GTK_MENU(popup_.get()), toplevel, nullptr);
  gtk_widget_show_all(popup_.get());
  // A 1x1 rectangle with both gravities north-west puts the menu's top-left corner at the point.
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup_.get()), surface, &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return {};
}

Status GtkWindowImpl::check_widgets() const {
  // Both are null before realize and after on_destroy.
  if (!window_ || !web_view_) return make_error("the window \"" + label() + "\" is gone");
  return {};
}

double GtkWindowImpl::scale() const {
  // GTK's scale factor is a whole number; 1.0 when there is no window.
  return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0;
}

void GtkWindowImpl::emit(const WindowEvent& event) {
  // shared_from_this needs this object to be owned by a shared_ptr.
  backend_.app().on_window_event(shared_from_this(), event);
}

Result<bool> GtkWindowImpl::is_focused_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return static_cast<bool>(gtk_window_is_active(window_));
}

Result<url::Url> GtkWindowImpl::url_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  const gchar* uri = webkit_web_view_get_uri(web_view_);
  // Null when nothing has been loaded yet.
  if (!uri) return make_error("the web view has no address");
  std::optional<url::Url> parsed = url::parse(uri);
  if (!parsed) return make_error(std::string("the web view's address does not parse: ") + uri);
  return std::move(*parsed);
}

Status GtkWindowImpl::eval_impl(std::string_view script) const {
  if (Status ok = check_widgets(); !ok) return ok;
  // The script's length is passed, so the string_view need not end in a NUL; no callback is given,
  // so its result and any error are dropped.
  webkit_web_view_evaluate_javascript(web_view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

Status GtkWindowImpl::call_page_impl(DocumentId document, std::int64_t callback,
                                     std::string payload, Callback<void()> on_gone) const {
  if (Status ok = check_widgets(); !ok) return ok;
  call_document(web_view_, document, callback, payload, std::move(on_gone));
  return {};
}

Status GtkWindowImpl::eval_or_impl(std::string_view script, Callback<void()> instead) {
  if (Status ok = check_widgets(); !ok) return ok;
  return recovery_.eval_or(script, std::move(instead));
}

Status GtkWindowImpl::reload_impl() {
  if (Status ok = check_widgets(); !ok) return ok;
  recovery_.reload();
  return {};
}

Status GtkWindowImpl::load_url_impl(const url::Url& address) {
  if (Status ok = check_widgets(); !ok) return ok;
  recovery_.load(address.href());
  return {};
}

Result<double> GtkWindowImpl::scale_factor_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return scale();
}

Result<PhysicalSize> GtkWindowImpl::inner_size_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  gint width = 0, height = 0;
  // Logical size, turned into physical pixels by the scale.
  gtk_window_get_size(window_, &width, &height);
  const double s = scale();
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(width * s)),
                      static_cast<std::uint32_t>(std::lround(height * s))};
}

Result<PhysicalPosition> GtkWindowImpl::outer_position_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  // Asking would need the X server; the last place it reported is the window's place.
  if (backend_.display_lost()) return last_position_;
  gint x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  const double s = scale();
  return PhysicalPosition{static_cast<std::int32_t>(std::lround(x * s)),
                          static_cast<std::int32_t>(std::lround(y * s))};
}

Result<bool> GtkWindowImpl::is_maximized_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return static_cast<bool>(gtk_window_is_maximized(window_));
}

Result<bool> GtkWindowImpl::is_minimized_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  // state_ holds the last window-state event; before the first one, the window reads as not
  // minimized.
  return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWindowImpl::is_visible_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

Result<bool> GtkWindowImpl::is_decorated_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return static_cast<bool>(gtk_window_get_decorated(window_));
}

Result<bool> GtkWindowImpl::is_fullscreen_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkWindowImpl::is_resizable_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  return static_cast<bool>(gtk_window_get_resizable(window_));
}

Result<std::vector<MonitorRect>> GtkWindowImpl::available_monitors_impl() const {
  if (Status ok = check_widgets(); !ok) return ok.error();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<MonitorRect> monitors;
  // Each monitor's geometry is logical and is scaled by that monitor's own factor: 1920x1080 at
  // (1920, 0), scale 2, becomes 3840x2160 at (3840, 0).
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int s = gdk_monitor_get_scale_factor(monitor);
    monitors.push_back({area.x * s, area.y * s, static_cast<std::uint32_t>(area.width * s),
                        static_cast<std::uint32_t>(area.height * s)});
  }
  return monitors;
}

Status GtkWindowImpl::set_decorations_impl(bool decorated) {
  if (Status ok = check_widgets(); !ok) return ok;
  gtk_window_set_decorated(window_, decorated);
  return {};
}

Status GtkWindowImpl::set_position_impl(PhysicalPosition position) {
  if (Status ok = check_widgets(); !ok) return ok;
  gtk_window_move(window_, to_logical(position.x, scale()), to_logical(position.y, scale()));
  // Keeps on_ready_to_show from moving the window back to the page's requested place.
  placed_after_build_ = true;
  // The window manager confirms the move later: that is not a move of the user's.
  last_position_ = position;
  return {};
}

Status GtkWindowImpl::set_inner_size_impl(PhysicalSize size) {
  if (Status ok = check_widgets(); !ok) return ok;
  // At least one logical pixel: a requested width of 0 becomes 1.
  gtk_window_resize(window_, std::max(1, to_logical(size.width, scale())),
                    std::max(1, to_logical(size.height, scale())));
  // The requested size, so the configure event that confirms it emits no Resized.
  last_size_ = size;
  return {};
}

Status GtkWindowImpl::maximize_impl() {
  if (Status ok = check_widgets(); !ok) return ok;
  gtk_window_maximize(window_);
  return {};
}

Status GtkWindowImpl::set_fullscreen_impl(bool fullscreen) {
  if (Status ok = check_widgets(); !ok) return ok;
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return {};
}

Status GtkWindowImpl::show_impl() {
  if (Status ok = check_widgets(); !ok) return ok;
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status GtkWindowImpl::set_focus_impl() {
  if (Status ok = check_widgets(); !ok) return ok;
  gtk_window_present(window_);
  return {};
}

Status GtkWindowImpl::close_impl() {
  if (Status ok = check_widgets(); !ok) return ok;
  // Goes through delete-event, as the user's close does, so CloseRequested is emitted.
  gtk_window_close(window_);
  return {};
}

void GtkWindowImpl::perform(PredefinedAction action) {
  // After the window is destroyed, every action does nothing.
  if (!window_ || !web_view_) return;
  using A = PredefinedAction;
  switch (action) {
    case A::About: {
      const AppContext& context = backend_.app().context();
      const std::string version = context.package_info.version.to_string();
      gtk_show_about_dialog(window_, "program-name", context.package_info.name.c_str(), "version",
                            version.c_str(), nullptr);
      break;
    }
    case A::Hide:
      // Minimizes every GTK window of the application, not just this one; windows already
      // destroyed are skipped.
      for (const Window& window : backend_.app().windows()) {
        if (auto* impl = dynamic_cast<GtkWindowImpl*>(&detail::impl_of(window));
            impl && impl->window_) {
          gtk_window_iconify(impl->window_);
        }
      }
      break;
    case A::Quit:
      backend_.app().request_exit(0);
      break;
    case A::CloseWindow:
      gtk_window_close(window_);
      break;
    case A::Undo:
      webkit_web_view_execute_editing_command(web_view_, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case A::Redo:
      webkit_web_view_execute_editing_command(web_view_, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case A::Cut:
      webkit_web_view_execute_editing_command(web_view_, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case A::Copy:
      webkit_web_view_execute_editing_command(web_view_, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case A::Paste:
      webkit_web_view_execute_editing_command(web_view_, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case A::SelectAll:
      webkit_web_view_execute_editing_command(web_view_, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case A::Fullscreen:
      (void)set_fullscreen_impl((state_ & GDK_WINDOW_STATE_FULLSCREEN) == 0);
      break;
    case A::Minimize:
      gtk_window_iconify(window_);
      break;
    case A::Maximize:
      if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
      break;
  }
}

gboolean GtkWindowImpl::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->emit(window_event::CloseRequested{});
  return FALSE;  // nothing prevents the close
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  // Keeps this object alive to the end: on_window_destroyed may release its last other owner.
  std::shared_ptr<detail::WindowImpl> keep = self->shared_from_this();
  // Disconnected first, so no later signal reaches this object through the dead window.
  g_signal_handlers_disconnect_by_data(self->window_, self);
  if (self->web_view_) g_signal_handlers_disconnect_by_data(self->web_view_, self);
  self->recovery_.detach();
  self->window_ = nullptr;
  self->web_view_ = nullptr;
  self->box_ = nullptr;
  self->menubar_ = nullptr;
  // A pending rebuild would otherwise run against the null box.
  if (self->menu_bar_idle_) g_source_remove(self->menu_bar_idle_);
  self->menu_bar_idle_ = 0;
  self->drop_popup();
  // Removed from the backend before the application hears of the destruction.
  self->backend_.remove_window(self);
  self->backend_.app().on_window_destroyed(keep);
}

gboolean GtkWindowImpl::on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  // While the display is lost, the position read is last_position_ itself, so no Moved is emitted.
  Result<PhysicalSize> size = self->inner_size_impl();
  Result<PhysicalPosition> position = self->outer_position_impl();
  // Moved is emitted before Resized when both change in one event.
  if (position && !(*position == self->last_position_)) {
    self->last_position_ = *position;
    self->emit(window_event::Moved{*position});
  }
  if (size && !(*size == self->last_size_)) {
    self->last_size_ = *size;
    self->emit(window_event::Resized{*size});
  }
  return FALSE;
}

gboolean GtkWindowImpl::on_window_state_event(GtkWidget*, GdkEventWindowState* event,
                                              gpointer data) {
  // The whole new state bitmask, read by is_minimized, is_fullscreen and the Fullscreen action.
  static_cast<GtkWindowImpl*>(data)->state_ = event->new_window_state;
  return FALSE;
}

gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // FALSE leaves the response to WebKit's default handling.
    if (!should_download(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // Other decision types, such as new-window actions, get WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // not ours
  const NavigationHandler& handler = self->navigation_handler();
  if (!handler) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // An address we can't parse goes ahead without asking the handler.
  std::optional<url::Url> target = url::parse(uri ? uri : "");
  if (!target) return FALSE;
  // Kept alive through the handler, which may close this window.
  std::shared_ptr<detail::WindowImpl> keep = self->shared_from_this();
  // true lets the navigation proceed; false ignores it, and TRUE tells WebKit the decision is
  // made.
  if (handler(*target)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning null refuses the pop-up.
GtkWidget* GtkWindowImpl::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                    gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  const NewWindowHandler& handler = self->new_window_handler();
  if (!handler) return nullptr;
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A call such as window.open() with no URL gives an empty request, parsed as about:blank.
  std::string requested = uri && *uri ? uri : "about:blank";
  std::optional<url::Url> target = url::parse(requested);
  if (!target) return nullptr;  // refused without asking the handler
  NewWindowFeatures features;
  // Carries the opener view, so a window realized from these features is built related to it.
  features.opener = std::make_shared<GtkWebviewConfiguration>(view);
  std::shared_ptr<detail::WindowImpl> keep = self->shared_from_this();
  NewWindowResponse response = handler(std::move(*target), std::move(features));
  switch (response.kind()) {
    case NewWindowResponse::Kind::Create:
      // The created window's web view goes back to WebKit; null when the window is not a GTK one.
      if (auto* created = dynamic_cast<GtkWindowImpl*>(&detail::impl_of(*response.window()))) {
        return GTK_WIDGET(created->web_view());
      }
      return nullptr;
    case NewWindowResponse::Kind::Allow:
      // Allow gets a window of WebKit's own, which is not one of the application's windows.
      return web_view_own_window(view);
    case NewWindowResponse::Kind::Deny:
      return nullptr;
  }
  // Reached only for a kind outside the three above.
  return nullptr;
}

void GtkWindowImpl::on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  // A position set by the program after the window was built wins over the page's.
  if (!self->window_ || self->placed_after_build_) return;
  // The page's requested place applies; its requested size never does. A coordinate the page
  // left out is where the window stood when WebKit asked, and a lone one never gets this far
  // (add_popup_position_script): a place that differs is one the page gave, (0, 0) included.
  GdkRectangle requested{};
  // Only x and y are used from the page's geometry; width and height are ignored.
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &requested);
  gint x = 0, y = 0;
  gtk_window_get_position(self->window_, &x, &y);
  // For example, left=0,top=0 while the window stands at (120, 80) moves it to (0, 0); with
  // neither given, the place matches and nothing moves.
  if (requested.x != x || requested.y != y)
    gtk_window_move(self->window_, requested.x, requested.y);
}

}  // namespace shell::gtk
