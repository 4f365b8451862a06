#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "shell/acl.hpp"

namespace shell::acl {
namespace {

using json = nlohmann::json;

Result<ScopeValue> read(const json& value, int depth) {
  switch (value.type()) {
    case json::value_t::null:
      return ScopeValue::null();
    case json::value_t::boolean:
      return ScopeValue::boolean(value.get_ref<const json::boolean_t&>());
    case json::value_t::number_integer:
      return ScopeValue::integer(value.get_ref<const json::number_integer_t&>());
    case json::value_t::number_unsigned: {
      const auto number = value.get_ref<const json::number_unsigned_t&>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return make_error("integer " + std::to_string(number) +
                          " is out of the signed 64-bit range");
      }
      return ScopeValue::integer(static_cast<std::int64_t>(number));
    }
    case json::value_t::number_float:
      return ScopeValue::floating(value.get_ref<const json::number_float_t&>());
    case json::value_t::string:
      return ScopeValue::text(value.get_ref<const json::string_t&>());
    case json::value_t::array:
    case json::value_t::object: {
      if (depth >= ScopeValue::kMaxDepth) {
        return make_error("nested deeper than " + std::to_string(ScopeValue::kMaxDepth) +
                          " levels");
      }
      if (value.is_array()) {
        ScopeValue::List list;
        list.reserve(value.size());
        for (const json& element : value) {
          Result<ScopeValue> read_element = read(element, depth + 1);
          if (!read_element) return read_element.error();
          list.push_back(std::move(read_element).value());
        }
        return ScopeValue::list(std::move(list));
      }
      ScopeValue::Map map;
      for (const auto& [key, member] : value.items()) {
        Result<ScopeValue> read_member = read(member, depth + 1);
        if (!read_member) return read_member.error();
        map.emplace_hint(map.end(), key, std::move(read_member).value());
      }
      return ScopeValue::map(std::move(map));
    }
    case json::value_t::binary:
      return make_error("binary data is not a scope value");
    case json::value_t::discarded:
      break;
  }
  return make_error("not a JSON value");
}

}  // namespace

Result<ScopeValue> ScopeValue::floating(double value) {
  if (!std::isfinite(value)) return make_error("a scope value's float must be finite");
  return ScopeValue(value);
}

Result<ScopeValue> ScopeValue::from_json(const nlohmann::json& json) {
  return read(json, 0);
}

Result<ScopeValue> ScopeValue::parse(std::string_view json_text) {
  // Deep text is refused before it is parsed, with the same words as a deep value.
  if (!json_depth_within(json_text, kMaxDepth)) {
    return make_error("nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  Result<json> value = parse_page_json(json_text);
  if (!value) return make_error("invalid JSON");
  return from_json(*value);
}

nlohmann::json ScopeValue::to_json() const {
  return std::visit(
      [](const auto& value) -> json {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, List>) {
          json array = json::array();
          for (const ScopeValue& element : value) array.push_back(element.to_json());
          return array;
        } else if constexpr (std::is_same_v<T, Map>) {
          json object = json::object();
          for (const auto& [key, member] : value) object[key] = member.to_json();
          return object;
        } else {
          return value;
        }
      },
      value_);
}

ScopeValue::Kind ScopeValue::kind() const {
  switch (value_.index()) {
    case 0:
      return Kind::kNull;
    case 1:
      return Kind::kBoolean;
    case 2:
    case 3:
      return Kind::kNumber;
    case 4:
      return Kind::kText;
    case 5:
      return Kind::kList;
    default:
      return Kind::kMap;
  }
}

std::optional<bool> ScopeValue::as_boolean() const {
  if (const bool* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

std::optional<std::int64_t> ScopeValue::as_integer() const {
  if (const std::int64_t* value = std::get_if<std::int64_t>(&value_)) return *value;
  return std::nullopt;
}

std::optional<double> ScopeValue::as_float() const {
  if (const double* value = std::get_if<double>(&value_)) return *value;
  return std::nullopt;
}

}  // namespace shell::acl
