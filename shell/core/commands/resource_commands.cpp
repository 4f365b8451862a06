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

std::optional<ResourceId> parse_resource_id(const json& value) {
  constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;
  if (!value.is_number_integer()) return std::nullopt;
  if (!value.is_number_unsigned() && value.get<std::int64_t>() < 1) return std::nullopt;
  const std::uint64_t id = value.get<std::uint64_t>();
  if (id < 1 || id > kMaxSafeInteger) return std::nullopt;
  return ResourceId{id};
}

ResourceTable& resource_table(const Invocation& call) {
  return call.app.state()->resources();
}

Result<ResourceId> resource_id_arg(const Invocation& call) {
  auto it = call.args.find("rid");
  if (it == call.args.end()) return make_error("missing resource id \"rid\"");
  std::optional<ResourceId> id = parse_resource_id(*it);
  if (!id) return make_error("invalid resource id " + it->dump());
  return *id;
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
