#include "shell/notification.hpp"

#include "detail/app_state.hpp"

namespace shell {

NotificationBuilder& NotificationBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}

NotificationBuilder& NotificationBuilder::body(std::string body) {
  body_ = std::move(body);
  return *this;
}

Status NotificationBuilder::show() const { return owner_->show(title_, body_); }

Status Notifications::initialize(const AppHandle& app) {
  app_ = app.state();
  return {};
}

Status Notifications::show(std::string_view title, std::string_view body) const {
  auto app = app_.lock();
  if (!app) return make_error("the application is not running");
  return app->backend().notify(app->context(), title, body);
}

}  // namespace shell
