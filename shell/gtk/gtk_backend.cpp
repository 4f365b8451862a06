#include "gtk_backend.hpp"

#include <gio/gio.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gtk_bridge.hpp"
#include "gtk_downloads.hpp"
#include "gtk_exit_requests.hpp"
#include "gtk_icon.hpp"
#include "gtk_local_content.hpp"
#include "gtk_window.hpp"
#include "shell/download_naming.hpp"

namespace shell::gtk {
namespace {

bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Cookies with an expiry (a signed-in user's) are kept across launches, beside the rest of the
// web data; WebKit keeps none unless told where. Session cookies are never written there.
void keep_cookies(WebKitWebsiteDataManager* data_manager, const gchar* data_dir) {
  g_mkdir_with_parents(data_dir, 0700);
  GCharPtr file(g_build_filename(data_dir, "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data_manager), file.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

Status GtkBackend::initialize(detail::AppState& app) {
  app_ = &app;
  // glibc raises its mmap threshold to the size of each large block freed, up to 32 MiB: after a
  // page's multi-megabyte calls, blocks of that size come from the heap instead, and the heap
  // keeps them once freed, so the program stays large long after. Fixed at glibc's own starting
  // value, large blocks (a call's text, a callback's script) stay mapped and go back when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  software_rendering_ = !has_render_node();
  // Desktop entry, icons and window class carry the application identifier: the desktop matches
  // the windows to the installed entry by it.
  const std::string& identifier = app.context().config.identity.identifier;
  g_set_prgname(identifier.c_str());
  // Without a GPU nothing here draws with OpenGL (web views draw without compositing), yet GDK
  // would load the software OpenGL driver when it opens the display just to choose visuals,
  // a good part of start-up. A GDK_GL of the user's own is left as it is; ours is read by
  // gtk_init and not passed on to the processes started later.
  const bool skip_gl = software_rendering_ && !g_getenv("GDK_GL");
  if (skip_gl) g_setenv("GDK_GL", "disable", TRUE);
  // Nor does the web engine's buffer-sharing renderer have anything to share. Left on, it sets up
  // the software OpenGL driver in this process as soon as the first web view is made, before the
  // page can be requested; turned off, the engine only opens the driver's display when it starts
  // the web process for the first load, with less work and memory (about 3.5 MiB less at the
  // peak), and the page is requested sooner. Off here and in the processes the engine starts; set
  // before GTK starts any thread of its own.
  if (software_rendering_ && !g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  }
  const bool initialized = gtk_init_check(nullptr, nullptr);
  if (skip_gl) g_unsetenv("GDK_GL");
  if (!initialized) {
    const char* display = g_getenv("DISPLAY");
    return make_error(std::string("failed to initialize GTK: cannot open display ") +
                      (display ? display : "(DISPLAY is not set)"));
  }
  gdk_set_program_class(identifier.c_str());
  // Before anything of the user's is read or written: a later launch ends here.
  if (!claim_single_instance(identifier)) terminate(app, 0);
  // Web data of this application apart from that of other web-view programs.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  keep_cookies(data_manager.get(), data_dir.get());
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // Asking for an address starts the network process now, so that it and the name's look-up
  // are ready by the time the first page is requested, instead of starting only then.
  for (const std::string& host : app.preconnect_hosts()) {
    webkit_web_context_prefetch_dns(web_context_.get(), host.c_str());
  }
  load_web_extension(web_context_.get(), app.context().access);
  connect_downloads(*this, web_context_.get());
  serve_local_content(web_context_.get(), app.context().assets.get());
  set_default_window_icon(app.context());
  watch_exit_signals(app);
  watch_display_connection(*this);
  return {};
}

std::shared_ptr<GtkWindowImpl> GtkBackend::window_for(WebKitWebView* view) const {
  for (GtkWindowImpl* window : windows_) {
    if (window->web_view() == view) {
      return std::static_pointer_cast<GtkWindowImpl>(window->shared_from_this());
    }
  }
  return nullptr;
}

Result<std::shared_ptr<detail::WindowImpl>> GtkBackend::create_window(
    detail::AppState&, WindowSettings& settings, std::vector<InitScript> scripts) {
  auto window = std::make_shared<GtkWindowImpl>(*this, settings);
  window->realize(settings, scripts);
  return std::shared_ptr<detail::WindowImpl>(window);
}

Status GtkBackend::install_menu(detail::AppState&, const std::optional<Menu>& menu) {
  menu_ = menu;
  for (GtkWindowImpl* window : windows_) window->app_menu_changed();
  return {};
}

Result<PhysicalPosition> GtkBackend::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return make_error("there is no pointer device");
  GdkScreen* screen = nullptr;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return PhysicalPosition{x * scale, y * scale};
}

Result<std::filesystem::path> GtkBackend::download_folder() {
  std::optional<std::filesystem::path> session, home;
  if (const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) session = folder;
  if (const gchar* folder = g_get_home_dir(); folder && *folder) home = folder;
  return choose_download_folder(session, home);
}

Status GtkBackend::open_url(std::string_view url) {
  const std::string uri(url);
  GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
  if (!scheme) return make_error("not an absolute URL: " + uri);
  GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!handler) return make_error(std::string("no application handles ") + scheme.get() + ": URLs");
  // The handler starts in the background; its own outcome is not waited for.
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
  return {};
}

void GtkBackend::run_loop(detail::AppState& app) {
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        static_cast<detail::AppState*>(data)->on_loop_ready();
        return G_SOURCE_REMOVE;
      },
      &app, nullptr);
  gtk_main();
  terminate(app, 0);
}

void GtkBackend::terminate(detail::AppState&, int status) {
  // Everything worth keeping (the window-state file) is written by now; tearing down web views
  // and their processes one by one would only delay the end.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace shell::gtk

namespace shell::detail {
std::unique_ptr<Backend> make_backend() {
  return std::make_unique<gtk::GtkBackend>();
}
}  // namespace shell::detail
