#include <string>

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "resources";

}  // namespace

ResourceTable& resource_table(const Invocation& call) {
  return detail::state_of(call.app)->resources();
}

Result<ResourceId> resource_id_arg(const Invocation& call) {
  return CommandArgs(call.args).required<arg::Resource>("rid");
}

void register_resource_commands(CommandRouter& router) {
  router.add(key_of(kModule, names::kResourcesClose), [](const Invocation& call) -> Result<json> {
    Result<ResourceId> rid = resource_id_arg(call);
    if (!rid) return rid.error();
    if (!detail::state_of(call.app)->resources().close(rid.value())) {
      return make_error("no resource with id " + std::to_string(rid.value()));
    }
    return json(nullptr);
  });
}

}  // namespace shell::detail
