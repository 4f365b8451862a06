#include "shell/commands.hpp"

#include <algorithm>
#include <cstddef>

namespace shell::commands {
namespace {

// The table is checked when it is compiled, so that the catalogue built from it needs no checks
// at start-up: a mistake here stops the build instead of producing a malformed catalogue.

constexpr bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// Lower-case words joined by single underscores. Keeping digits and hyphens out also keeps the
// byte order of command names equal to the byte order of their permission identifiers: '_' and
// its replacement '-' both sort below every letter.
constexpr bool is_command_name(std::string_view name) {
  if (name.empty() || !is_lower(name.front()) || !is_lower(name.back())) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_') {
      if (name[i - 1] == '_') return false;
    } else if (!is_lower(c)) {
      return false;
    }
  }
  return true;
}

constexpr bool commands_are_well_formed(const Module& module) {
  for (const Command& command : module.commands) {
    if (!is_command_name(command.name)) return false;
  }
  return std::adjacent_find(module.commands.begin(), module.commands.end(),
                            [](const Command& a, const Command& b) {
                              return !(a.name < b.name);
                            }) == module.commands.end();
}

constexpr bool scope_permissions_are_well_formed(const Module& module) {
  for (const ScopePermission& permission : module.scope_permissions) {
    // They allow URLs, so they are allowing permissions and may sit in a default set.
    if (!permission.identifier.starts_with(kAllowPrefix)) return false;
    const std::string_view rest = permission.identifier.substr(kAllowPrefix.size());
    for (const Command& command : module.commands) {
      // An identifier is unique within its module, across commands and scope permissions alike.
      if (rest.size() == command.name.size() &&
          std::equal(rest.begin(), rest.end(), command.name.begin(),
                     [](char r, char c) { return r == (c == '_' ? '-' : c); })) {
        return false;
      }
    }
  }
  return std::adjacent_find(module.scope_permissions.begin(), module.scope_permissions.end(),
                            [](const ScopePermission& a, const ScopePermission& b) {
                              return !(a.identifier < b.identifier);
                            }) == module.scope_permissions.end();
}

constexpr bool default_set_is_consistent(const Module& module) {
  const auto& members = module.default_set;
  for (std::size_t i = 0; i < members.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (members[j].kind == members[i].kind && members[j].name == members[i].name) return false;
    }
    // Searched by name rather than through the find_ functions: GCC's undefined-behaviour
    // sanitizer makes a pointer's comparison with nullptr non-constant.
    const std::string_view name = members[i].name;
    bool found = false;
    switch (members[i].kind) {
      case DefaultSetMember::Kind::kCommand:
        found = std::any_of(module.commands.begin(), module.commands.end(),
                            [&](const Command& c) { return c.name == name && c.in_default_set; });
        break;
      case DefaultSetMember::Kind::kScopePermission:
        found = std::any_of(module.scope_permissions.begin(), module.scope_permissions.end(),
                            [&](const ScopePermission& p) { return p.identifier == name; });
        break;
      case DefaultSetMember::Kind::kModuleDefaultSet:
        found = name != module.name &&
                std::any_of(kModules.begin(), kModules.end(), [&](const Module& m) {
                  return m.name == name && !m.default_set.empty();
                });
        break;
    }
    if (!found) return false;
  }
  // Every command that claims the default set is in it.
  return std::all_of(module.commands.begin(), module.commands.end(), [&](const Command& c) {
    return !c.in_default_set ||
           std::any_of(members.begin(), members.end(), [&](const DefaultSetMember& m) {
             return m.kind == DefaultSetMember::Kind::kCommand && m.name == c.name;
           });
  });
}

constexpr bool table_is_well_formed() {
  for (std::size_t i = 0; i < kModules.size(); ++i) {
    const Module& module = kModules[i];
    if (i > 0 && !(kModules[i - 1].name < module.name)) return false;
    if (module.short_name.empty() != module.commands.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (!module.short_name.empty() && kModules[j].short_name == module.short_name) return false;
    }
    if (!commands_are_well_formed(module) || !scope_permissions_are_well_formed(module) ||
        !default_set_is_consistent(module)) {
      return false;
    }
  }
  return true;
}

static_assert(table_is_well_formed());
// Byte order puts every allowing identifier before every denying one.
static_assert(kAllowPrefix < kDenyPrefix);

// Writes `text` at `out`, every '_' as '-'.
char* write_hyphenated(char* out, std::string_view text) {
  return std::transform(text.begin(), text.end(), out, [](char c) { return c == '_' ? '-' : c; });
}

char* write(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

}  // namespace

std::string permission_identifier(Effect effect, std::string_view command_name) {
  const std::string_view prefix = effect == Effect::kAllow ? kAllowPrefix : kDenyPrefix;
  // Sized up front rather than reserved: growing from the inline buffer may round the capacity up.
  std::string identifier(prefix.size() + command_name.size(), '\0');
  write_hyphenated(write(identifier.data(), prefix), command_name);
  return identifier;
}

std::string command_key(const Module& module, std::string_view command_name) {
  std::string key(1 + module.short_name.size() + 1 + command_name.size(), '\0');
  char* out = key.data();
  *out++ = kKeyPrefix;
  out = write(out, module.short_name);
  *out++ = kKeySeparator;
  write(out, command_name);
  return key;
}

std::string entry_reference(std::string_view module_name, std::string_view identifier) {
  std::string reference(module_name.size() + 1 + identifier.size(), '\0');
  char* out = write(reference.data(), module_name);
  *out++ = kReferenceSeparator;
  write(out, identifier);
  return reference;
}

}  // namespace shell::commands
