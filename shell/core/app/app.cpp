#include "shell/app.hpp"

#include "detail/app_state.hpp"

namespace shell {

AppHandle::AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

const AppContext& AppHandle::context() const { return state_->context(); }

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  return state_->find_window(label);
}

std::vector<Window> AppHandle::windows() const { return state_->windows(); }

const std::optional<Menu>& AppHandle::menu() const { return state_->menu(); }

Result<std::optional<Menu>> AppHandle::set_menu(Menu menu) const {
  return state_->set_menu(std::move(menu));
}

std::vector<Facility*> AppHandle::facilities() const {
  std::vector<Facility*> result;
  for (const auto& facility : state_->facilities()) result.push_back(facility.get());
  return result;
}

CommandRouter& AppHandle::commands() const { return state_->commands(); }

void AppHandle::exit(int status) const { state_->request_exit(status); }

AppBuilder::AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  menu_handlers_.push_back(std::move(handler));
  return *this;
}

AppBuilder& AppBuilder::preconnect(std::string host) {
  preconnect_hosts_.push_back(std::move(host));
  return *this;
}

Status run(AppBuilder builder, AppContext context) {
  auto state = std::make_shared<detail::AppState>(std::move(context), std::move(builder),
                                                  detail::make_backend());
  if (Status status = state->build(); !status) return status;
  state->backend().run_loop(*state);
  return {};
}

}  // namespace shell
