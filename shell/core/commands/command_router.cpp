#include "shell/command_router.hpp"

#include "shell/app.hpp"

namespace shell {

void CommandRouter::add(std::string key, CommandHandler handler) {
  handlers_.insert_or_assign(std::move(key), std::move(handler));
}

bool CommandRouter::has(std::string_view key) const { return handlers_.find(key) != handlers_.end(); }

Result<nlohmann::json> CommandRouter::invoke(const AppHandle& app, const Window& window,
                                             std::string_view url, std::string_view top_url,
                                             DocumentId document,
                                             std::string_view key,
                                             const nlohmann::json& args) const {
  const CommandOrigin origin{window.label(), window.label(), std::string(url),
                             std::string(top_url)};
  Result<std::vector<const acl::GrantedCommand*>> grants = app.context().access.check(key, origin);
  if (!grants) return grants.error();
  auto handler = handlers_.find(key);
  if (handler == handlers_.end()) return make_error("Command " + std::string(key) + " not found");
  return handler->second(Invocation{app, window, url, args, grants.value(), document});
}

}  // namespace shell
