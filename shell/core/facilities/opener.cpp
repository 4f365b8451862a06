#include "shell/opener.hpp"

#include "detail/app_state.hpp"

namespace shell {

Status Opener::initialize(const AppHandle& app) {
  app_ = app.state();
  return {};
}

Status Opener::open_url(std::string_view url) const {
  auto app = app_.lock();
  if (!app) return make_error("the application is not running");
  return app->backend().open_url(url);
}

}  // namespace shell
