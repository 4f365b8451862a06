#include "urlpattern/component.hpp"

#include <array>

namespace shell::urlpattern {

Result<Component> Component::compile(std::string_view input, EncodingCallback encoding_callback,
                                     const PatternOptions& options) {
  // 1.
  Result<PartList> part_list = parse_pattern_string(input, options, encoding_callback);
  if (!part_list) return part_list.error();
  // 2.
  auto [regular_expression_string, name_list] =
      generate_regular_expression_and_name_list(*part_list, options);
  // 3-6. The "v" flag (and "i" with ignore case); an invalid expression is a TypeError.
  Result<Regexp> regular_expression =
      Regexp::compile(regular_expression_string, options.ignore_case);
  if (!regular_expression) return regular_expression.error();
  // 7-10.
  Component component;
  component.pattern_string_ = generate_pattern_string(*part_list, options);
  component.regular_expression_ = std::move(*regular_expression);
  component.group_name_list_ = std::move(name_list);
  for (const Part& part : *part_list) {
    if (part.type == Part::Type::kRegexp) component.has_regexp_groups_ = true;
  }

  component.simple_ = !options.ignore_case;
  bool pending_wildcard = false;
  for (const Part& part : *part_list) {
    if (part.type == Part::Type::kFullWildcard && part.modifier == Part::Modifier::kNone &&
        part.prefix.empty() && part.suffix.empty()) {
      pending_wildcard = true;
    } else if (part.type == Part::Type::kFixedText && part.modifier == Part::Modifier::kNone) {
      component.literals_.push_back(part.value);
      component.wildcard_before_.push_back(pending_wildcard);
      pending_wildcard = false;
    } else {
      component.simple_ = false;
      break;
    }
  }
  component.wildcard_after_ = pending_wildcard;
  return component;
}

bool Component::simple_test(std::string_view input) const {
  // Literal pieces in order; a piece after a wildcard is searched for, except that the last piece
  // before the end is anchored at the end. With at most one wildcard on either side of each piece
  // the leftmost occurrence is the right choice: a later one leaves less room for what follows.
  std::size_t pos = 0;
  const std::size_t count = literals_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& literal = literals_[i];
    const bool last = i + 1 == count;
    if (!wildcard_before_[i]) {
      if (input.compare(pos, literal.size(), literal) != 0 || input.size() - pos < literal.size()) {
        return false;
      }
      pos += literal.size();
    } else if (last && !wildcard_after_) {
      if (input.size() - pos < literal.size() ||
          input.compare(input.size() - literal.size(), literal.size(), literal) != 0) {
        return false;
      }
      pos = input.size();
    } else {
      const std::size_t found = input.find(literal, pos);
      if (found == std::string_view::npos) return false;
      pos = found + literal.size();
    }
  }
  return wildcard_after_ || pos == input.size();
}

bool Component::test(std::string_view input) const {
  if (simple_) return simple_test(input);
  return regular_expression_.exec(input, nullptr);
}

std::optional<ComponentResult> Component::exec(std::string_view input) const {
  std::vector<std::optional<std::string>> values;
  if (!regular_expression_.exec(input, &values)) return std::nullopt;
  // 1-6. Groups are named by the name list, in order.
  ComponentResult result;
  result.input = std::string(input);
  for (std::size_t index = 0; index < values.size() && index < group_name_list_.size(); ++index) {
    result.groups[group_name_list_[index]] = std::move(values[index]);
  }
  return result;
}

bool Component::matches_special_scheme() const {
  static constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                                      "https", "ws",   "wss"};
  for (const std::string_view scheme : kSpecialSchemes) {
    if (test(scheme)) return true;
  }
  return false;
}

}  // namespace shell::urlpattern
