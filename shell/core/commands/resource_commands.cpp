#include <cstdint>
#include <string>

#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "resources";

}  // namespace

Result<ResourceId> resource_id_arg(const Invocation& call) {
  auto it = call.args.find("rid");
  if (it == call.args.end()) return make_error("missing resource id \"rid\"");
  // Ids are whole numbers from 1; a page cannot hold a larger one than JavaScript counts exactly.
  constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;
  if (it->is_number_integer() && (it->is_number_unsigned() || it->get<std::int64_t>() >= 1)) {
    const std::uint64_t id = it->get<std::uint64_t>();
    if (id >= 1 && id <= kMaxSafeInteger) return ResourceId{id};
  }
  return make_error("invalid resource id " + it->dump());
}

void register_resource_commands(CommandRouter& router) {
  router.add(key_of(kModule, names::kResourcesClose), [](const Invocation& call) -> Result<json> {
    Result<ResourceId> rid = resource_id_arg(call);
    if (!rid) return rid.error();
    if (!call.app.state()->resources().close(rid.value())) {
      return make_error("no resource with id " + std::to_string(rid.value()));
    }
    return json(nullptr);
  });
}

}  // namespace shell::detail
