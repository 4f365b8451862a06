#include "ziru/desktop.hpp"

namespace ziru_desktop {

namespace {
constexpr double kMainWidth = 1360;
constexpr double kMainHeight = 860;
constexpr double kMainMinWidth = 960;
constexpr double kMainMinHeight = 600;
}  // namespace

shell::Status setup_app(const shell::AppHandle& app) {
  const shell::AppHandle handle = app;
  std::optional<shell::url::Url> home = shell::url::parse(HOME_URL);
  if (!home) return shell::make_error("the home URL " + std::string(HOME_URL) + " does not parse");

  shell::WindowBuilder builder =
      ziru_window(handle, "main", shell::WebviewUrl::remote(std::move(*home)));
  builder.inner_size(kMainWidth, kMainHeight).min_inner_size(kMainMinWidth, kMainMinHeight);
  // The shell keeps the window; the program finds it again by its label.
  if (shell::Result<shell::Window> window = builder.build(); !window) return window.error();

  shell::Result<shell::Menu> menu = build_menu(handle);
  if (!menu) return menu.error();
  if (auto replaced = handle.set_menu(std::move(menu).value()); !replaced) {
    return replaced.error();
  }
  return {};
}

}  // namespace ziru_desktop
