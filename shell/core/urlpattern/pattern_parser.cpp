#include "urlpattern/pattern_parser.hpp"

#include <optional>

#include "urlpattern/tokenizer.hpp"
#include "urlpattern/unicode.hpp"

namespace shell::urlpattern {
namespace {

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
constexpr std::string_view kFullWildcardRegexpValue = ".*";

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_segment_wildcard_regexp(const PatternOptions& options) {
  std::string result = "[^";
  if (options.delimiter_code_point != '\0') {
    result += escape_regexp_string(std::string_view(&options.delimiter_code_point, 1));
  }
  result += "]+?";
  return result;
}

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
std::string_view modifier_to_string(Part::Modifier modifier) {
  switch (modifier) {
    case Part::Modifier::kZeroOrMore:
      return "*";
    case Part::Modifier::kOptional:
      return "?";
    case Part::Modifier::kOneOrMore:
      return "+";
    case Part::Modifier::kNone:
      break;
  }
  return "";
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

char32_t first_code_point(std::string_view text) {
  const std::u32string decoded = utf8::decode_lossy(text.substr(0, 4));
  return decoded.empty() ? 0 : decoded.front();
}

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  PatternParser(std::vector<Token> token_list, EncodingCallback encoding_callback,
                std::string segment_wildcard_regexp)
      : token_list_(std::move(token_list)),
        encoding_callback_(encoding_callback),
        segment_wildcard_regexp_(std::move(segment_wildcard_regexp)) {}

  Result<PartList> parse(const PatternOptions& options);

 private:
  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
  const Token* try_consume(TokenType type) {
    const Token& next_token = token_list_[index_];
    if (next_token.type != type) return nullptr;
    ++index_;
    return &next_token;
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::kOtherModifier)) return token;
    return try_consume(TokenType::kAsterisk);
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::kRegexp);
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::kAsterisk);
    return token;
  }

  // https://urlpattern.spec.whatwg.org/#consume-a-required-token
  Status consume_required(TokenType type) {
    if (try_consume(type) != nullptr) return Status::success();
    return make_error("unexpected \"" + token_list_[index_].value + "\" at index " +
                      std::to_string(token_list_[index_].index) + " of the pattern");
  }

  // https://urlpattern.spec.whatwg.org/#consume-text
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::kChar);
      if (token == nullptr) token = try_consume(TokenType::kEscapedChar);
      if (token == nullptr) break;
      result += token->value;
    }
    return result;
  }

  // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
  Status maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return Status::success();
    Result<std::string> encoded_value = encoding_callback_(pending_fixed_value_);
    if (!encoded_value) return encoded_value.error();
    pending_fixed_value_.clear();
    part_list_.push_back(
        {Part::Type::kFixedText, std::move(*encoded_value), Part::Modifier::kNone, {}, {}, {}});
    return Status::success();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
  bool is_duplicate_name(std::string_view name) const {
    for (const Part& part : part_list_) {
      if (part.name == name) return true;
    }
    return false;
  }

  Status add_part(std::string prefix, const Token* name_token,
                  const Token* regexp_or_wildcard_token, std::string suffix,
                  const Token* modifier_token);

  std::vector<Token> token_list_;
  EncodingCallback encoding_callback_;
  std::string segment_wildcard_regexp_;
  PartList part_list_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

// https://urlpattern.spec.whatwg.org/#add-a-part
Status PatternParser::add_part(std::string prefix, const Token* name_token,
                               const Token* regexp_or_wildcard_token, std::string suffix,
                               const Token* modifier_token) {
  // 1-2.
  Part::Modifier modifier = Part::Modifier::kNone;
  if (modifier_token != nullptr) {
    if (modifier_token->value == "?") {
      modifier = Part::Modifier::kOptional;
    } else if (modifier_token->value == "*") {
      modifier = Part::Modifier::kZeroOrMore;
    } else if (modifier_token->value == "+") {
      modifier = Part::Modifier::kOneOrMore;
    }
  }
  // 3. A "{foo}" grouping joins the pending fixed text.
  if (name_token == nullptr && regexp_or_wildcard_token == nullptr &&
      modifier == Part::Modifier::kNone) {
    pending_fixed_value_ += prefix;
    return Status::success();
  }
  // 4.
  if (Status status = maybe_add_part_from_pending_fixed_value(); !status) return status;
  // 5. A "{foo}?" grouping is fixed text with a modifier.
  if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
    if (prefix.empty()) return Status::success();
    Result<std::string> encoded_value = encoding_callback_(prefix);
    if (!encoded_value) return encoded_value.error();
    part_list_.push_back({Part::Type::kFixedText, std::move(*encoded_value), modifier, {}, {}, {}});
    return Status::success();
  }
  // 6-8.
  std::string regexp_value;
  if (regexp_or_wildcard_token == nullptr) {
    regexp_value = segment_wildcard_regexp_;
  } else if (regexp_or_wildcard_token->type == TokenType::kAsterisk) {
    regexp_value = kFullWildcardRegexpValue;
  } else {
    regexp_value = regexp_or_wildcard_token->value;
  }
  // 9-11. An explicit regexp equal to a wildcard's is that wildcard.
  Part::Type type = Part::Type::kRegexp;
  if (regexp_value == segment_wildcard_regexp_) {
    type = Part::Type::kSegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == kFullWildcardRegexpValue) {
    type = Part::Type::kFullWildcard;
    regexp_value.clear();
  }
  // 12-14.
  std::string name;
  if (name_token != nullptr) {
    name = name_token->value;
  } else if (regexp_or_wildcard_token != nullptr) {
    name = std::to_string(next_numeric_name_++);
  }
  if (is_duplicate_name(name)) return make_error("duplicate group name \"" + name + "\"");
  // 15-18.
  Result<std::string> encoded_prefix = encoding_callback_(prefix);
  if (!encoded_prefix) return encoded_prefix.error();
  Result<std::string> encoded_suffix = encoding_callback_(suffix);
  if (!encoded_suffix) return encoded_suffix.error();
  part_list_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                        std::move(*encoded_prefix), std::move(*encoded_suffix)});
  return Status::success();
}

Result<PartList> PatternParser::parse(const PatternOptions& options) {
  // 3. While index < token list's size:
  while (index_ < token_list_.size()) {
    // 3.1-3.3. Look for <prefix char><name><regexp><modifier>.
    const Token* char_token = try_consume(TokenType::kChar);
    const Token* name_token = try_consume(TokenType::kName);
    const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
    // 3.4. A matching group is added at once.
    if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
      std::string prefix;
      if (char_token != nullptr) prefix = char_token->value;
      const bool is_prefix_code_point = options.prefix_code_point != '\0' && prefix.size() == 1 &&
                                        prefix[0] == options.prefix_code_point;
      if (!prefix.empty() && !is_prefix_code_point) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if (Status status = maybe_add_part_from_pending_fixed_value(); !status) return status.error();
      const Token* modifier_token = try_consume_modifier();
      if (Status status =
              add_part(std::move(prefix), name_token, regexp_or_wildcard_token, "", modifier_token);
          !status) {
        return status.error();
      }
      continue;
    }
    // 3.5-3.7. Otherwise buffer fixed text.
    const Token* fixed_token = char_token;
    if (fixed_token == nullptr) fixed_token = try_consume(TokenType::kEscapedChar);
    if (fixed_token != nullptr) {
      pending_fixed_value_ += fixed_token->value;
      continue;
    }
    // 3.8-3.9. Look for <open><char prefix><name><regexp><char suffix><close><modifier>.
    if (try_consume(TokenType::kOpen) != nullptr) {
      std::string prefix = consume_text();
      name_token = try_consume(TokenType::kName);
      regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
      std::string suffix = consume_text();
      if (Status status = consume_required(TokenType::kClose); !status) return status.error();
      const Token* modifier_token = try_consume_modifier();
      if (Status status = add_part(std::move(prefix), name_token, regexp_or_wildcard_token,
                                   std::move(suffix), modifier_token);
          !status) {
        return status.error();
      }
      continue;
    }
    // 3.10-3.11.
    if (Status status = maybe_add_part_from_pending_fixed_value(); !status) return status.error();
    if (Status status = consume_required(TokenType::kEnd); !status) return status.error();
  }
  // 4.
  return std::move(part_list_);
}

}  // namespace

Result<PartList> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                      EncodingCallback encoding_callback) {
  // 1-2.
  Result<std::vector<Token>> token_list = tokenize(utf8::decode_lossy(input), TokenizePolicy::kStrict);
  if (!token_list) return token_list.error();
  PatternParser parser(std::move(*token_list), encoding_callback,
                       generate_segment_wildcard_regexp(options));
  return parser.parse(options);
}

std::pair<std::string, std::vector<std::string>> generate_regular_expression_and_name_list(
    const PartList& part_list, const PatternOptions& options) {
  // 1-2.
  std::string result = "^";
  std::vector<std::string> name_list;
  // 3. For each part:
  for (const Part& part : part_list) {
    // 3.1. Fixed text, with a modifier in a non-capturing group.
    if (part.type == Part::Type::kFixedText) {
      if (part.modifier == Part::Modifier::kNone) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:";
        result += escape_regexp_string(part.value);
        result += ")";
        result += modifier_to_string(part.modifier);
      }
      continue;
    }
    // 3.2-3.3.
    name_list.push_back(part.name);
    // 3.4-3.6.
    std::string regexp_value = part.value;
    if (part.type == Part::Type::kSegmentWildcard) {
      regexp_value = generate_segment_wildcard_regexp(options);
    } else if (part.type == Part::Type::kFullWildcard) {
      regexp_value = kFullWildcardRegexpValue;
    }
    // 3.7. No prefix or suffix: "(<regexp>)<modifier>" or "((?:<regexp>)<modifier>)".
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == Part::Modifier::kNone || part.modifier == Part::Modifier::kOptional) {
        result += "(" + regexp_value + ")";
        result += modifier_to_string(part.modifier);
      } else {
        result += "((?:" + regexp_value + ")";
        result += modifier_to_string(part.modifier);
        result += ")";
      }
      continue;
    }
    // 3.8. Not repeating: "(?:<prefix>(<regexp>)<suffix>)<modifier>".
    if (part.modifier == Part::Modifier::kNone || part.modifier == Part::Modifier::kOptional) {
      result += "(?:" + escape_regexp_string(part.prefix) + "(" + regexp_value + ")" +
                escape_regexp_string(part.suffix) + ")";
      result += modifier_to_string(part.modifier);
      continue;
    }
    // 3.9-3.22. Repeating with a prefix or suffix:
    // "(?:<prefix>((?:<regexp>)(?:<suffix><prefix>(?:<regexp>))*)<suffix>)?".
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
              "(?:" + regexp_value + "))*)" + suffix + ")";
    if (part.modifier == Part::Modifier::kZeroOrMore) result += "?";
  }
  // 4-5.
  result += "$";
  return {std::move(result), std::move(name_list)};
}

std::string generate_pattern_string(const PartList& part_list, const PatternOptions& options) {
  std::string result;
  const std::size_t count = part_list.size();
  for (std::size_t index = 0; index < count; ++index) {
    const Part& part = part_list[index];
    const Part* previous_part = index > 0 ? &part_list[index - 1] : nullptr;
    const Part* next_part = index + 1 < count ? &part_list[index + 1] : nullptr;
    // 3.4. Fixed text.
    if (part.type == Part::Type::kFixedText) {
      if (part.modifier == Part::Modifier::kNone) {
        result += escape_pattern_string(part.value);
        continue;
      }
      // NOTE: appended piece by piece: GCC 12 at -O3 takes `"{" + std::string` for an
      // overlapping copy (-Wrestrict).
      result += '{';
      result += escape_pattern_string(part.value);
      result += '}';
      result += modifier_to_string(part.modifier);
      continue;
    }
    // 3.5-3.6.
    const bool custom_name = !is_ascii_digit(part.name[0]);
    const bool prefix_is_prefix_code_point = options.prefix_code_point != '\0' &&
                                             part.prefix.size() == 1 &&
                                             part.prefix[0] == options.prefix_code_point;
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && !prefix_is_prefix_code_point);
    // 3.7. A name followed by text that could continue the name needs braces.
    if (!needs_grouping && custom_name && part.type == Part::Type::kSegmentWildcard &&
        part.modifier == Part::Modifier::kNone && next_part != nullptr &&
        next_part->prefix.empty() && next_part->suffix.empty()) {
      if (next_part->type == Part::Type::kFixedText) {
        needs_grouping =
            !next_part->value.empty() && is_identifier_part(first_code_point(next_part->value));
      } else {
        needs_grouping = is_ascii_digit(next_part->name[0]);
      }
    }
    // 3.8. A group after text ending in the prefix code point would take it as its prefix.
    if (!needs_grouping && part.prefix.empty() && previous_part != nullptr &&
        previous_part->type == Part::Type::kFixedText && !previous_part->value.empty() &&
        options.prefix_code_point != '\0' &&
        previous_part->value.back() == options.prefix_code_point) {
      needs_grouping = true;
    }
    // 3.10-3.12.
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    // 3.13-3.15.
    if (part.type == Part::Type::kRegexp) {
      result += "(" + part.value + ")";
    } else if (part.type == Part::Type::kSegmentWildcard && !custom_name) {
      result += '(';
      result += generate_segment_wildcard_regexp(options);
      result += ')';
    } else if (part.type == Part::Type::kFullWildcard) {
      if (!custom_name &&
          (previous_part == nullptr || previous_part->type == Part::Type::kFixedText ||
           previous_part->modifier != Part::Modifier::kNone || needs_grouping ||
           !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcardRegexpValue;
        result += ")";
      }
    }
    // 3.16. A suffix that could continue the name is escaped.
    if (part.type == Part::Type::kSegmentWildcard && custom_name && !part.suffix.empty() &&
        is_identifier_part(first_code_point(part.suffix))) {
      result += "\\";
    }
    // 3.17-3.19.
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_to_string(part.modifier);
  }
  return result;
}

std::string escape_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (const char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

std::string escape_regexp_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (const char c : input) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

}  // namespace shell::urlpattern
