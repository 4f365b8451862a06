#include "detail/app_state.hpp"

#include <algorithm>
#include <cstdio>

#include "commands/shell_commands.hpp"
#include "detail/page_menu_model.hpp"

namespace shell::detail {

AppState::AppState(AppContext context, AppBuilder builder, std::unique_ptr<Backend> backend)
    : context_(std::move(context)),
      facilities_(std::move(builder.registered_facilities())),
      setup_(std::move(builder.setup_hook())),
      menu_handlers_(std::move(builder.menu_event_handlers())),
      preconnect_hosts_(std::move(builder.preconnect_hosts())),
      backend_(std::move(backend)),
      page_menus_(std::make_shared<PageMenus>()) {}

Status AppState::build() {
  if (Status status = backend_->initialize(*this); !status) return status;
  register_shell_commands(*this);
  const AppHandle app = handle();
  for (const auto& facility : facilities_) {
    if (Status status = facility->initialize(app); !status) {
      return make_error("failed to initialize facility " + std::string(facility->name()) + ": " +
                        status.error().message);
    }
  }
  Result<Menu> menu = Menu::default_menu(app);
  if (!menu) return menu.error();
  menu_ = std::move(menu).value();
  return backend_->install_menu(*this, menu_);
}

Status AppState::run_setup() {
  if (!setup_) return {};
  return setup_(handle());
}

void AppState::on_loop_ready() {
  if (Status status = run_setup(); !status) {
    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                 status.error().message.c_str());
    std::fflush(stderr);
    exiting_ = true;
    backend_->terminate(*this, 101);
  }
}

std::vector<InitScript> AppState::scripts_for(const WindowSettings& settings) const {
  // The global API object first, since the facilities' scripts attach to it; then the facilities'
  // own scripts; then the window's.
  std::vector<InitScript> scripts;
  if (context_.config.app.with_global_api && context_.page_api_scripts) {
    for (std::string_view source : *context_.page_api_scripts) {
      scripts.push_back({std::string(source), false});
    }
  }
  for (const auto& facility : facilities_) {
    for (std::string& source : facility->page_scripts()) scripts.push_back({std::move(source), false});
  }
  scripts.insert(scripts.end(), settings.init_scripts.begin(), settings.init_scripts.end());
  return scripts;
}

Result<Window> AppState::create_window(WindowSettings settings) {
  {
    std::lock_guard lock(windows_mutex_);
    for (const auto& window : windows_) {
      if (window->label() == settings.label) {
        return make_error("a window with the label \"" + settings.label + "\" already exists");
      }
    }
  }
  std::vector<InitScript> scripts = scripts_for(settings);
  std::string title = settings.title;
  Result<std::shared_ptr<WindowImpl>> created =
      backend_->create_window(*this, settings, std::move(scripts));
  if (!created) return created.error();
  std::shared_ptr<WindowImpl> impl = std::move(created).value();
  impl->set_title(std::move(title));
  {
    std::lock_guard lock(windows_mutex_);
    windows_.push_back(impl);
  }
  Window window(impl);
  const AppHandle app = handle();
  for (const auto& facility : facilities_) facility->on_window_created(app, window);
  return window;
}

std::optional<Window> AppState::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return Window(window);
  }
  return std::nullopt;
}

std::vector<Window> AppState::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<Window> result;
  result.reserve(windows_.size());
  for (const auto& window : windows_) result.emplace_back(window);
  return result;
}

Result<std::optional<Menu>> AppState::set_menu(Menu menu) {
  Result<std::optional<Menu>> previous = replace_menu(std::move(menu));
  if (previous) release_page_menu();
  return previous;
}

Result<std::shared_ptr<PageMenuSource>> AppState::set_page_menu(
    std::shared_ptr<PageMenuSource> menu) {
  if (Result<std::optional<Menu>> replaced = replace_menu(menu->snapshot()); !replaced) {
    return replaced.error();
  }
  std::shared_ptr<PageMenuSource> previous = release_page_menu();
  page_menu_ = menu;
  const std::weak_ptr<AppState> weak = weak_from_this();
  const PageMenuSource* source = menu.get();
  page_menu_listener_ = menu->add_change_listener([weak, source] {
    std::shared_ptr<AppState> self = weak.lock();
    if (!self || self->page_menu_.get() != source) return;
    // The menu bar the page asked for could not be rebuilt: the one shown stays.
    (void)self->replace_menu(self->page_menu_->snapshot());
  });
  return previous;
}

std::shared_ptr<PageMenuSource> AppState::release_page_menu() {
  std::shared_ptr<PageMenuSource> released = std::move(page_menu_);
  page_menu_.reset();
  if (released) released->remove_change_listener(page_menu_listener_);
  return released;
}

Result<std::optional<Menu>> AppState::replace_menu(Menu menu) {
  std::optional<Menu> previous = std::move(menu_);
  menu_ = std::move(menu);
  if (Status status = backend_->install_menu(*this, menu_); !status) {
    menu_ = std::move(previous);
    return status.error();
  }
  return previous;
}

void AppState::on_window_event(const std::shared_ptr<WindowImpl>& window,
                               const WindowEvent& event) {
  const AppHandle app = handle();
  const Window handle_of_window(window);
  for (const auto& facility : facilities_) facility->on_window_event(app, handle_of_window, event);
}

void AppState::on_window_destroyed(const std::shared_ptr<WindowImpl>& window) {
  on_window_event(window, window_event::Destroyed{});
  window->mark_closed();
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    std::erase(windows_, window);
    last = windows_.empty();
  }
  if (last) request_exit(0);
}

void AppState::on_menu_item(const MenuItem& item) {
  if (item.from_page) {
    page_menus_->activate(item.id);
  } else {
    on_menu_event(item.id);
  }
}

void AppState::on_menu_event(const std::string& id) {
  const AppHandle app = handle();
  for (const auto& handler : menu_handlers_) handler(app, MenuEvent{id});
}

void AppState::request_exit(int status) {
  if (exiting_) return;
  exiting_ = true;
  const AppHandle app = handle();
  for (const auto& facility : facilities_) facility->on_exit(app);
  backend_->terminate(*this, status);
}

}  // namespace shell::detail
