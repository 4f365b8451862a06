// The permission catalogue: which permissions exist for the native commands that page scripts can
// call, module by module. The permission authority is built from it and from the access grant.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/page_json.hpp"
#include "shell/result.hpp"

namespace shell::acl {

// A JSON-like value in a permission's scope. Facilities read it as the corresponding JSON value,
// which is why a float must be finite: JSON has no NaN or infinity.
class ScopeValue {
 public:
  using List = std::vector<ScopeValue>;
  // Ordered by the byte order of the keys.
  using Map = std::map<std::string, ScopeValue, std::less<>>;

  enum class Kind { kNull, kBoolean, kNumber, kText, kList, kMap };

  // Deeper JSON is refused rather than read recursively without bound: the bound of all JSON
  // that pages send.
  static constexpr int kMaxDepth = kMaxJsonDepth;

  ScopeValue() = default;  // null

  static ScopeValue null() { return {}; }
  static ScopeValue boolean(bool value) { return ScopeValue(value); }
  static ScopeValue integer(std::int64_t value) { return ScopeValue(value); }
  // An error for NaN and the infinities.
  static Result<ScopeValue> floating(double value);
  static ScopeValue text(std::string value) { return ScopeValue(std::move(value)); }
  static ScopeValue list(List values) { return ScopeValue(std::move(values)); }
  static ScopeValue map(Map members) { return ScopeValue(std::move(members)); }

  // Reads a JSON value: an array as a list, an object as a map. Fails on a non-finite float, on
  // an unsigned integer beyond the signed 64-bit range, on binary data and on nesting deeper than
  // kMaxDepth.
  static Result<ScopeValue> from_json(const nlohmann::json& json);
  // Parses JSON text, then reads it as above.
  static Result<ScopeValue> parse(std::string_view json_text);

  nlohmann::json to_json() const;

  Kind kind() const;
  bool is_null() const { return std::holds_alternative<std::monostate>(value_); }
  // A number is held either as a signed 64-bit integer or as a finite float.
  bool is_integer() const { return std::holds_alternative<std::int64_t>(value_); }
  bool is_float() const { return std::holds_alternative<double>(value_); }

  // Each is empty (or nullptr) when the value is of another kind.
  std::optional<bool> as_boolean() const;
  std::optional<std::int64_t> as_integer() const;
  std::optional<double> as_float() const;
  const std::string* as_text() const { return std::get_if<std::string>(&value_); }
  const List* as_list() const { return std::get_if<List>(&value_); }
  const Map* as_map() const { return std::get_if<Map>(&value_); }

  // An integer and a float of the same magnitude are different values.
  friend bool operator==(const ScopeValue&, const ScopeValue&) = default;

 private:
  template <class T>
  explicit ScopeValue(T value) : value_(std::move(value)) {}

  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> value_;
};

enum class Platform { kLinux, kMacOS, kWindows, kAndroid, kIOS };

struct PermissionEntry {
  // The key under which the entry is stored.
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
  // Absent: the permission applies on every platform.
  std::optional<std::vector<Platform>> platforms;
  // Never zero when present.
  std::optional<std::uint64_t> version;
};

struct PermissionSetEntry {
  std::string identifier;
  std::string description;
  // In stored order: identifiers of the same module's permissions, or references
  // ("module:identifier") to entries of other modules.
  std::vector<std::string> members;
};

struct ModuleManifest {
  std::optional<PermissionSetEntry> default_set;
  std::map<std::string, PermissionEntry, std::less<>> permissions;
  // Named sets besides the default set.
  std::map<std::string, PermissionSetEntry, std::less<>> permission_sets;
  // Describes the module's global scope.
  std::optional<nlohmann::json> scope_schema;

  // The default set or a named set, by identifier; nullptr when there is none.
  const PermissionSetEntry* find_set(std::string_view identifier) const;
};

// Module name to manifest, in byte order of the names.
using PermissionCatalogue = std::map<std::string, ModuleManifest, std::less<>>;

// An entry named from outside its module: "base:path:default" is the set "default" of the module
// "base:path". Module names may hold the separator themselves, the identifier never does.
struct EntryReference {
  std::string_view module;
  std::string_view identifier;
};
// Empty when the text has no separator or an empty part.
std::optional<EntryReference> split_reference(std::string_view reference);

}  // namespace shell::acl
