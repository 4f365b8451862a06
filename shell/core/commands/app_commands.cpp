#include "commands/shell_commands.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "app";

}  // namespace

void register_app_commands(CommandRouter& router) {
  router.add(key_of(kModule, names::kAppGetName), [](const Invocation& call) -> Result<json> {
    return json(call.app.context().package_info.name);
  });
  router.add(key_of(kModule, names::kAppGetVersion), [](const Invocation& call) -> Result<json> {
    return json(call.app.context().package_info.version.to_string());
  });
  router.add(key_of(kModule, names::kAppGetIdentifier), [](const Invocation& call) -> Result<json> {
    return json(call.app.context().config.identity.identifier);
  });
  router.add(key_of(kModule, names::kAppGetShellVersion),
             [](const Invocation&) -> Result<json> { return json(SHELL_VERSION); });
  // The program runs from the build tree or an install, never from a package format that it
  // could name.
  router.add(key_of(kModule, names::kAppGetBundleType),
             [](const Invocation&) -> Result<json> { return json(nullptr); });
  router.add(key_of(kModule, names::kAppSupportsMultipleWindows),
             [](const Invocation&) -> Result<json> { return json(true); });
}

}  // namespace shell::detail
