#include "commands/command_args.hpp"

namespace shell::detail {

using nlohmann::json;

namespace arg {

std::optional<std::string> Text::read(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::string> NonEmptyText::read(const json& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> Flag::read(const json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<std::int64_t> Integer::read(const json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  return value.get<std::int64_t>();
}

std::optional<std::uint64_t> WholeNumber::read(const json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<double> Number::read(const json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<ResourceId> Resource::read(const json& value) {
  constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;
  std::optional<std::uint64_t> id = WholeNumber::read(value);
  if (!id || *id < 1 || *id > kMaxSafeInteger) return std::nullopt;
  return ResourceId{*id};
}

std::optional<std::vector<std::string>> Texts::read(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const json& item : value) {
    if (!item.is_string()) return std::nullopt;
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::optional<const json*> Array::read(const json& value) {
  if (!value.is_array()) return std::nullopt;
  return &value;
}

}  // namespace arg

const json* CommandArgs::find(std::string_view name) const {
  if (!args_->is_object()) return nullptr;
  auto it = args_->find(name);
  return it == args_->end() || it->is_null() ? nullptr : &*it;
}

Result<CommandArgs> CommandArgs::object(std::string_view name) const {
  static const json kNoMembers = json::object();
  const json* value = find(name);
  if (value && !value->is_object()) return expected(name, "an object");
  return CommandArgs(value ? *value : kNoMembers, path_ + std::string(name) + ".");
}

Error CommandArgs::invalid(std::string_view name, std::string_view why) const {
  return make_error("invalid args `" + path_ + std::string(name) + "`: " + std::string(why));
}

Error CommandArgs::expected(std::string_view name, std::string_view what) const {
  return invalid(name, "expected " + std::string(what));
}

}  // namespace shell::detail
