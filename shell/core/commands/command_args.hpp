// The members of a command's JSON arguments, all read by one rule: a member that is missing and
// one that is null are both "not given" (a page's `undefined` drops out of the JSON it sends, and
// its `null` says "none"). A required member that is not given, and a member of the wrong type,
// are refused as "invalid args `<name>`: expected <what>"; members of a nested object are named
// by their path ("options.id").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detail/resource_table.hpp"
#include "shell/result.hpp"

namespace shell::detail {

// What a member may hold: what it is called in the refusal, and a reader that finds nothing in a
// value of another type.
namespace arg {

struct Text {
  using Value = std::string;
  static constexpr std::string_view kExpected = "a string";
  static std::optional<Value> read(const nlohmann::json& value);
};

struct NonEmptyText {
  using Value = std::string;
  static constexpr std::string_view kExpected = "a non-empty string";
  static std::optional<Value> read(const nlohmann::json& value);
};

struct Flag {
  using Value = bool;
  static constexpr std::string_view kExpected = "a boolean";
  static std::optional<Value> read(const nlohmann::json& value);
};

struct Integer {
  using Value = std::int64_t;
  static constexpr std::string_view kExpected = "an integer";
  static std::optional<Value> read(const nlohmann::json& value);
};

struct WholeNumber {
  using Value = std::uint64_t;
  static constexpr std::string_view kExpected = "a non-negative whole number";
  static std::optional<Value> read(const nlohmann::json& value);
};

struct Number {
  using Value = double;
  static constexpr std::string_view kExpected = "a number";
  static std::optional<Value> read(const nlohmann::json& value);
};

// A resource id as pages write it: a whole number from 1 that JavaScript counts exactly.
struct Resource {
  using Value = ResourceId;
  static constexpr std::string_view kExpected = "a resource id";
  static std::optional<Value> read(const nlohmann::json& value);
};

struct Texts {
  using Value = std::vector<std::string>;
  static constexpr std::string_view kExpected = "an array of strings";
  static std::optional<Value> read(const nlohmann::json& value);
};

// The array itself, which stays in the arguments.
struct Array {
  using Value = const nlohmann::json*;
  static constexpr std::string_view kExpected = "an array";
  static std::optional<Value> read(const nlohmann::json& value);
};

}  // namespace arg

class CommandArgs {
 public:
  // Arguments that are not an object have no members.
  explicit CommandArgs(const nlohmann::json& args, std::string path = {})
      : args_(&args), path_(std::move(path)) {}

  // The member, or nullptr when it is not given.
  const nlohmann::json* find(std::string_view name) const;
  bool given(std::string_view name) const { return find(name) != nullptr; }

  template <class Kind>
  Result<typename Kind::Value> required(std::string_view name) const {
    const nlohmann::json* value = find(name);
    std::optional<typename Kind::Value> read = value ? Kind::read(*value) : std::nullopt;
    if (!read) return expected(name, Kind::kExpected);
    return std::move(*read);
  }

  template <class Kind>
  Result<std::optional<typename Kind::Value>> optional(std::string_view name) const {
    const nlohmann::json* value = find(name);
    if (!value) return std::optional<typename Kind::Value>();
    std::optional<typename Kind::Value> read = Kind::read(*value);
    if (!read) return expected(name, Kind::kExpected);
    return read;
  }

  template <class Kind>
  Result<typename Kind::Value> value_or(std::string_view name,
                                        typename Kind::Value fallback) const {
    Result<std::optional<typename Kind::Value>> read = optional<Kind>(name);
    if (!read) return read.error();
    return read.value() ? std::move(*read.value()) : std::move(fallback);
  }

  // A nested object, whose members are named by their path; not given, it has no members.
  Result<CommandArgs> object(std::string_view name) const;

  // "invalid args `<name>`: <why>", and the same with "expected <what>" as the reason.
  Error invalid(std::string_view name, std::string_view why) const;
  Error expected(std::string_view name, std::string_view what) const;

 private:
  const nlohmann::json* args_;
  std::string path_;
};

}  // namespace shell::detail
