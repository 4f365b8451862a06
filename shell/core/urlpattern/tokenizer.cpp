#include "urlpattern/tokenizer.hpp"

#include "urlpattern/unicode.hpp"

namespace shell::urlpattern {
namespace {

// https://urlpattern.spec.whatwg.org/#tokenizer
struct Tokenizer {
  std::u32string_view input;
  TokenizePolicy policy = TokenizePolicy::kStrict;
  std::vector<Token> token_list;
  std::size_t index = 0;
  std::size_t next_index = 0;
  char32_t code_point = 0;
  bool failed = false;  // a strict-policy error happened
  std::string error;

  // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
  void get_next_code_point() { code_point = input[next_index++]; }

  // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
  void seek_and_get_next_code_point(std::size_t at) {
    next_index = at;
    get_next_code_point();
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    token_list.push_back({type, index, utf8::encode(input.substr(value_position, value_length))});
    index = next_position;
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index, index);
  }

  // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
  void process_tokenizing_error(std::size_t next_position, std::size_t value_position,
                                const char* what) {
    // 1. Under the strict policy, throw a TypeError.
    if (policy == TokenizePolicy::kStrict) {
      failed = true;
      error = std::string(what) + " at index " + std::to_string(value_position);
      return;
    }
    // 2-3. Otherwise keep the text as an invalid-char token.
    add_token_with_default_length(TokenType::kInvalidChar, next_position, value_position);
  }
};

bool is_ascii(char32_t c) {
  return c <= 0x7F;
}

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t c, bool first) {
  return first ? is_identifier_start(c) : is_identifier_part(c);
}

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  // 1-3.
  Tokenizer tokenizer;
  tokenizer.input = input;
  tokenizer.policy = policy;
  const std::size_t length = input.size();
  // 4. While index < input's code point length:
  while (tokenizer.index < length && !tokenizer.failed) {
    // 4.1.
    tokenizer.seek_and_get_next_code_point(tokenizer.index);
    const char32_t c = tokenizer.code_point;
    // 4.2-4.3.
    if (c == '*') {
      tokenizer.add_token_with_default_position_and_length(TokenType::kAsterisk);
      continue;
    }
    if (c == '+' || c == '?') {
      tokenizer.add_token_with_default_position_and_length(TokenType::kOtherModifier);
      continue;
    }
    // 4.4. Escaped character.
    if (c == '\\') {
      if (tokenizer.index == length - 1) {
        tokenizer.process_tokenizing_error(tokenizer.next_index, tokenizer.index,
                                           "trailing escape character");
        continue;
      }
      const std::size_t escaped_index = tokenizer.next_index;
      tokenizer.get_next_code_point();
      tokenizer.add_token_with_default_length(TokenType::kEscapedChar, tokenizer.next_index,
                                              escaped_index);
      continue;
    }
    // 4.5-4.6.
    if (c == '{') {
      tokenizer.add_token_with_default_position_and_length(TokenType::kOpen);
      continue;
    }
    if (c == '}') {
      tokenizer.add_token_with_default_position_and_length(TokenType::kClose);
      continue;
    }
    // 4.7. Named group.
    if (c == ':') {
      std::size_t name_position = tokenizer.next_index;
      const std::size_t name_start = name_position;
      while (name_position < length) {
        tokenizer.seek_and_get_next_code_point(name_position);
        const bool first_code_point = name_position == name_start;
        if (!is_valid_name_code_point(tokenizer.code_point, first_code_point)) break;
        name_position = tokenizer.next_index;
      }
      if (name_position <= name_start) {
        tokenizer.process_tokenizing_error(name_start, tokenizer.index, "missing group name");
        continue;
      }
      tokenizer.add_token_with_default_length(TokenType::kName, name_position, name_start);
      continue;
    }
    // 4.8. Regexp group.
    if (c == '(') {
      std::size_t depth = 1;
      std::size_t regexp_position = tokenizer.next_index;
      const std::size_t regexp_start = regexp_position;
      bool error = false;
      while (regexp_position < length) {
        tokenizer.seek_and_get_next_code_point(regexp_position);
        if (!is_ascii(tokenizer.code_point)) {
          tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                             "non-ASCII code point in regular expression group");
          error = true;
          break;
        }
        if (regexp_position == regexp_start && tokenizer.code_point == '?') {
          tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                             "regular expression group starts with \"?\"");
          error = true;
          break;
        }
        if (tokenizer.code_point == '\\') {
          if (regexp_position == length - 1) {
            tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                               "trailing escape in regular expression group");
            error = true;
            break;
          }
          tokenizer.get_next_code_point();
          if (!is_ascii(tokenizer.code_point)) {
            tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                               "non-ASCII code point in regular expression group");
            error = true;
            break;
          }
          regexp_position = tokenizer.next_index;
          continue;
        }
        if (tokenizer.code_point == ')') {
          --depth;
          if (depth == 0) {
            regexp_position = tokenizer.next_index;
            break;
          }
        } else if (tokenizer.code_point == '(') {
          ++depth;
          if (regexp_position == length - 1) {
            tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                               "unclosed regular expression group");
            error = true;
            break;
          }
          const std::size_t temporary_position = tokenizer.next_index;
          tokenizer.get_next_code_point();
          // Nested groups must be non-capturing ("(?:", "(?=", ...): captures are numbered by
          // the pattern, not by the author's regular expression.
          if (tokenizer.code_point != '?') {
            tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                               "capturing group inside a regular expression group");
            error = true;
            break;
          }
          tokenizer.next_index = temporary_position;
        }
        regexp_position = tokenizer.next_index;
      }
      if (error) continue;
      if (depth != 0) {
        tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                           "unclosed regular expression group");
        continue;
      }
      const std::size_t regexp_length = regexp_position - regexp_start - 1;
      if (regexp_length == 0) {
        tokenizer.process_tokenizing_error(regexp_start, tokenizer.index,
                                           "empty regular expression group");
        continue;
      }
      tokenizer.add_token(TokenType::kRegexp, regexp_position, regexp_start, regexp_length);
      continue;
    }
    // 4.9.
    tokenizer.add_token_with_default_position_and_length(TokenType::kChar);
  }
  if (tokenizer.failed) return make_error(std::move(tokenizer.error));
  // 5.
  tokenizer.add_token_with_default_length(TokenType::kEnd, tokenizer.index, tokenizer.index);
  // 6.
  return std::move(tokenizer.token_list);
}

}  // namespace shell::urlpattern
