#include "shell/acl.hpp"
#include "shell/commands.hpp"

namespace shell::acl {

const PermissionSetEntry* ModuleManifest::find_set(std::string_view identifier) const {
  if (default_set && default_set->identifier == identifier) return &*default_set;
  auto it = permission_sets.find(identifier);
  return it != permission_sets.end() ? &it->second : nullptr;
}

std::optional<EntryReference> split_reference(std::string_view reference) {
  const std::size_t separator = reference.rfind(commands::kReferenceSeparator);
  if (separator == std::string_view::npos || separator == 0 || separator + 1 == reference.size()) {
    return std::nullopt;
  }
  return EntryReference{reference.substr(0, separator), reference.substr(separator + 1)};
}

}  // namespace shell::acl
