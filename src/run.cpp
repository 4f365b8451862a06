#include <memory>
#include <optional>

#include "shell/notification.hpp"
#include "shell/opener.hpp"
#include "shell/window_state_facility.hpp"
#include "ziru/context.hpp"
#include "ziru/desktop.hpp"
#include "ziru/startup.hpp"

namespace ziru_desktop {

void main() { run(); }

shell::AppBuilder app_builder() {
  shell::AppBuilder builder;
  builder.facility(std::make_unique<shell::WindowStateFacility>(shell::WindowStateFacility::Options{
      .filename = ".window-state.json", .state_flags = shell::WindowStateFacility::kAll}));
  builder.facility(std::make_unique<shell::Opener>(shell::Opener::Options{.open_links_on_click = true}));
  builder.facility(std::make_unique<shell::Notifications>());
  builder.setup(setup_app);
  builder.on_menu_event(handle_menu_event);
  if (std::optional<shell::url::Url> home = shell::url::parse(HOME_URL); home && home->has_host()) {
    builder.preconnect(home->hostname());
  }
  return builder;
}

void run() {
  shell::AppBuilder builder = app_builder();
  shell::AppContext context = context_or_stop(
      build_context_on_startup_thread(ziru::embedded_assets(), kStartupStackSize));

  shell::Status status = shell::run(std::move(builder), std::move(context));
  if (!status) fatal("error while running ZIRU: " + status.error().message);
}

}  // namespace ziru_desktop
