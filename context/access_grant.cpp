#include "ziru/access_grant.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/commands.hpp"

namespace ziru {
namespace {

namespace acl = shell::acl;
namespace commands = shell::commands;

// A permission of the grant: a module's default set, or one command's allowing permission.
struct GrantedPermission {
  std::string_view module;   // catalogue name
  std::string_view command;  // empty for the module's default set
};

// The grant, as one declaration for the whole application. The aggregate module's default set
// stands for the default sets of the shell's nine other modules.
constexpr std::array<GrantedPermission, 4> kPermissions{{
    {"base", {}},
    {"base:window", commands::names::kWindowSetBadgeCount},
    {"notification", {}},
    {"opener", {}},
}};
// Child windows are "ziru-" and a number; the main window is "main".
constexpr std::array<std::string_view, 2> kWindowGlobs{"ziru-*", "main"};
constexpr bool kLocalContent = true;

// A module or command misspelt in the grant stops the build rather than granting nothing.
constexpr bool names_the_table(const GrantedPermission& permission) {
  for (const commands::Module& module : commands::kModules) {
    if (module.name != permission.module) continue;
    if (permission.command.empty()) return !module.default_set.empty();
    for (const commands::Command& command : module.commands) {
      if (command.name == permission.command) return true;
    }
  }
  return false;
}

constexpr bool grant_names_the_table() {
  return std::all_of(kPermissions.begin(), kPermissions.end(), names_the_table);
}
static_assert(grant_names_the_table());

// One allocation at the exact length.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text(size, '\0');
  char* out = text.data();
  for (std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
  return text;
}

// The service's pages: its domain, then every subdomain of it, at any depth.
std::array<std::string, 2> remote_origins(std::string_view service_domain) {
  return {concat({"https://", service_domain, "/*"}), concat({"https://*.", service_domain, "/*"})};
}

// What the grant's permissions come to: commands by key, and scope values by module.
struct Resolution {
  std::vector<std::string> keys;
  std::vector<std::pair<const commands::Module*, const commands::ScopePermission*>> scopes;
};

void resolve_set(const commands::Module& module, Resolution& out);

void resolve_member(const commands::Module& module, const commands::DefaultSetMember& member,
                    Resolution& out) {
  switch (member.kind) {
    case commands::DefaultSetMember::Kind::kCommand:
      out.keys.push_back(commands::command_key(module, member.name));
      break;
    case commands::DefaultSetMember::Kind::kScopePermission:
      for (const commands::ScopePermission& permission : module.scope_permissions) {
        if (permission.identifier == member.name) out.scopes.emplace_back(&module, &permission);
      }
      break;
    case commands::DefaultSetMember::Kind::kModuleDefaultSet:
      // The table is checked at compile time: every set it names exists, none names itself.
      resolve_set(*commands::find_module(member.name), out);
      break;
  }
}

void resolve_set(const commands::Module& module, Resolution& out) {
  for (const commands::DefaultSetMember& member : module.default_set) {
    resolve_member(module, member, out);
  }
}

Resolution resolve() {
  Resolution out;
  for (const GrantedPermission& permission : kPermissions) {
    const commands::Module& module = *commands::find_module(permission.module);
    if (permission.command.empty()) {
      resolve_set(module, out);
    } else {
      out.keys.push_back(commands::command_key(module, permission.command));
    }
  }
  // Keys go into the table in byte order; a command granted twice is granted once.
  std::sort(out.keys.begin(), out.keys.end());
  out.keys.erase(std::unique(out.keys.begin(), out.keys.end()), out.keys.end());
  return out;
}

shell::Result<std::vector<shell::Glob>> compile_globs(std::span<const std::string_view> patterns) {
  std::vector<shell::Glob> globs;
  globs.reserve(patterns.size());
  for (std::string_view pattern : patterns) {
    auto glob = shell::Glob::compile(pattern);
    if (!glob) {
      return shell::make_error("window glob \"" + std::string(pattern) +
                               "\": " + glob.error().message);
    }
    globs.push_back(std::move(glob).value());
  }
  return globs;
}

// One entry, with patterns of its own: entries share nothing.
shell::Result<acl::GrantedCommand> granted_command(acl::GrantOrigin origin) {
  auto window_globs = compile_globs(kWindowGlobs);
  if (!window_globs) return window_globs.error();
  return acl::GrantedCommand{std::move(origin), std::move(window_globs).value(), {}, {}};
}

// Local content first, then each remote origin in the grant's order.
shell::Result<std::vector<acl::GrantedCommand>> entries_for_key(
    const std::array<std::string, 2>& remote) {
  std::vector<acl::GrantedCommand> entries;
  entries.reserve(std::size_t{kLocalContent} + remote.size());
  if (kLocalContent) {
    auto local = granted_command(acl::LocalOrigin{});
    if (!local) return local.error();
    entries.push_back(std::move(local).value());
  }
  for (const std::string& source : remote) {
    auto origin = acl::RemoteOrigin::compile(source);
    if (!origin) return origin.error();
    auto entry = granted_command(std::move(origin).value());
    if (!entry) return entry.error();
    entries.push_back(std::move(entry).value());
  }
  return entries;
}

acl::ScopeValue url_value(std::string_view url) {
  acl::ScopeValue::Map members;
  members.emplace(std::string(commands::kScopeUrlKey), acl::ScopeValue::text(std::string(url)));
  return acl::ScopeValue::map(std::move(members));
}

// Scope-only permissions add their values to their module's scope, in order.
void add_module_scopes(const Resolution& resolution, acl::AccessTable& table) {
  for (const auto& [module, permission] : resolution.scopes) {
    auto scope = table.module_scopes.try_emplace(std::string(module->short_name)).first;
    std::vector<acl::ScopeValue>& allow = scope->second.allow;
    allow.reserve(allow.size() + permission->allowed_urls.size());
    for (std::string_view url : permission->allowed_urls) allow.push_back(url_value(url));
  }
}

}  // namespace

shell::Result<acl::AccessTable> build_access_table(std::string_view service_domain) {
  const std::array<std::string, 2> remote = remote_origins(service_domain);
  Resolution resolution = resolve();

  acl::AccessTable table;
  for (std::string& key : resolution.keys) {
    auto entries = entries_for_key(remote);
    if (!entries) return entries.error();
    table.allowed.emplace_hint(table.allowed.end(), std::move(key), std::move(entries).value());
  }
  add_module_scopes(resolution, table);
  // Nothing is denied and no scope is bound to a single command; the application declares no
  // commands of its own.
  table.has_own_manifest = false;
  return table;
}

}  // namespace ziru
