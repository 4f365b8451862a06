#include "ziru/permission_catalogue.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/commands.hpp"

namespace ziru {
namespace {

namespace acl = shell::acl;
namespace commands = shell::commands;
using commands::Effect;

// Every text below is made once at its exact length: from a string_view in one constructor call,
// or by the commands helpers, which size their result before writing it.

acl::PermissionSetEntry build_default_set(const commands::Module& module) {
  acl::PermissionSetEntry set;
  set.identifier = std::string(commands::kDefaultSetName);
  set.members.reserve(module.default_set.size());
  for (const commands::DefaultSetMember& member : module.default_set) {
    switch (member.kind) {
      case commands::DefaultSetMember::Kind::kCommand:
        set.members.push_back(commands::permission_identifier(Effect::kAllow, member.name));
        break;
      case commands::DefaultSetMember::Kind::kScopePermission:
        set.members.emplace_back(member.name);
        break;
      case commands::DefaultSetMember::Kind::kModuleDefaultSet:
        set.members.push_back(commands::entry_reference(member.name, commands::kDefaultSetName));
        break;
    }
  }
  return set;
}

std::vector<std::string> just(std::string_view command_name) {
  std::vector<std::string> list;
  list.reserve(1);
  list.emplace_back(command_name);
  return list;
}

acl::PermissionEntry command_permission(std::string identifier, Effect effect,
                                        std::string_view command_name) {
  acl::PermissionEntry entry;
  entry.identifier = std::move(identifier);
  (effect == Effect::kAllow ? entry.allowed_commands : entry.denied_commands) = just(command_name);
  return entry;
}

acl::PermissionEntry scope_permission(const commands::ScopePermission& permission) {
  std::vector<acl::ScopeValue> allow;
  allow.reserve(permission.allowed_urls.size());
  for (std::string_view url : permission.allowed_urls) {
    acl::ScopeValue::Map members;
    members.emplace(std::string(commands::kScopeUrlKey), acl::ScopeValue::text(std::string(url)));
    allow.push_back(acl::ScopeValue::map(std::move(members)));
  }
  acl::PermissionEntry entry;
  entry.identifier = std::string(permission.identifier);
  entry.scope_allow = std::move(allow);
  return entry;
}

// Entries arrive in key order, so each goes in at the end without a search.
void append(std::map<std::string, acl::PermissionEntry, std::less<>>& permissions,
            acl::PermissionEntry entry) {
  std::string key = entry.identifier;
  permissions.emplace_hint(permissions.end(), std::move(key), std::move(entry));
}

acl::ModuleManifest build_module(const commands::Module& module) {
  acl::ModuleManifest manifest;
  manifest.default_set = build_default_set(module);

  // Byte order of identifiers: all "allow-" ones (commands and scope-only permissions merged,
  // both already sorted), then all "deny-" ones.
  auto scope = module.scope_permissions.begin();
  for (const commands::Command& command : module.commands) {
    std::string identifier = commands::permission_identifier(Effect::kAllow, command.name);
    for (; scope != module.scope_permissions.end() && scope->identifier < identifier; ++scope) {
      append(manifest.permissions, scope_permission(*scope));
    }
    append(manifest.permissions,
           command_permission(std::move(identifier), Effect::kAllow, command.name));
  }
  for (; scope != module.scope_permissions.end(); ++scope) {
    append(manifest.permissions, scope_permission(*scope));
  }
  for (const commands::Command& command : module.commands) {
    append(manifest.permissions,
           command_permission(commands::permission_identifier(Effect::kDeny, command.name),
                              Effect::kDeny, command.name));
  }
  return manifest;
}

}  // namespace

acl::PermissionCatalogue build_permission_catalogue() {
  acl::PermissionCatalogue catalogue;
  for (const commands::Module& module : commands::kModules) {
    catalogue.emplace_hint(catalogue.end(), std::string(module.name), build_module(module));
  }
  return catalogue;
}

}  // namespace ziru
