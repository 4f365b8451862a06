#include "urlpattern/constructor_string_parser.hpp"

#include <string>
#include <vector>

#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/tokenizer.hpp"
#include "urlpattern/unicode.hpp"

namespace shell::urlpattern {
namespace {

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State {
  kInit,
  kProtocol,
  kAuthority,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kDone,
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> token_list)
      : input_(std::move(input)), token_list_(std::move(token_list)) {}

  Result<Init> parse();

 private:
  // The result member for a component state.
  std::optional<std::string>& component(State state) {
    switch (state) {
      case State::kProtocol:
        return result_.protocol;
      case State::kUsername:
        return result_.username;
      case State::kPassword:
        return result_.password;
      case State::kHostname:
        return result_.hostname;
      case State::kPort:
        return result_.port;
      case State::kPathname:
        return result_.pathname;
      case State::kSearch:
        return result_.search;
      default:
        return result_.hash;
    }
  }

  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State new_state, std::size_t skip) {
    // 1.
    if (state_ != State::kInit && state_ != State::kAuthority && state_ != State::kDone) {
      component(state_) = make_component_string();
    }
    // 2. Components skipped over before the new one become empty.
    if (state_ != State::kInit && new_state != State::kDone) {
      const bool before_hostname = state_ == State::kProtocol || state_ == State::kAuthority ||
                                   state_ == State::kUsername || state_ == State::kPassword;
      const bool before_pathname =
          before_hostname || state_ == State::kHostname || state_ == State::kPort;
      if (before_hostname &&
          (new_state == State::kPort || new_state == State::kPathname ||
           new_state == State::kSearch || new_state == State::kHash) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (before_pathname && (new_state == State::kSearch || new_state == State::kHash) &&
          !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_flag_ ? "/" : "";
      }
      if ((before_pathname || state_ == State::kPathname) && new_state == State::kHash &&
          !result_.search) {
        result_.search = "";
      }
    }
    // 3-6.
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  const Token& get_safe_token(std::size_t index) const {
    if (index < token_list_.size()) return token_list_[index];
    return token_list_.back();  // the end token
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = get_safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
           token.type == TokenType::kInvalidChar;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }
  bool is_group_open() const { return token_list_[token_index_].type == TokenType::kOpen; }
  bool is_group_close() const { return token_list_[token_index_].type == TokenType::kClose; }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    if (token_list_[token_index_].value != "?") return false;
    // A "?" after a group is its modifier, anywhere else it begins the search.
    if (token_index_ == 0) return true;
    const Token& previous_token = get_safe_token(token_index_ - 1);
    return previous_token.type != TokenType::kName && previous_token.type != TokenType::kRegexp &&
           previous_token.type != TokenType::kClose && previous_token.type != TokenType::kAsterisk;
  }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string make_component_string() const {
    const Token& token = token_list_[token_index_];
    const std::size_t component_start_input_index = get_safe_token(component_start_).index;
    const std::size_t end_index = token.index;
    return utf8::encode(std::u32string_view(input_).substr(component_start_input_index,
                                                          end_index - component_start_input_index));
  }

  // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
  Status compute_protocol_matches_special_scheme_flag() {
    Result<Component> protocol_component =
        Component::compile(make_component_string(), canonicalize_protocol, kDefaultOptions);
    if (!protocol_component) return protocol_component.error();
    if (protocol_component->matches_special_scheme()) protocol_matches_special_scheme_flag_ = true;
    return Status::success();
  }

  std::u32string input_;
  std::vector<Token> token_list_;
  Init result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  long hostname_ipv6_bracket_depth_ = 0;  // an unbalanced "]" may take it below 0
  bool protocol_matches_special_scheme_flag_ = false;
  State state_ = State::kInit;
};

Result<Init> ConstructorStringParser::parse() {
  // 2. While token index < token list's size:
  while (token_index_ < token_list_.size()) {
    // 2.1.
    token_increment_ = 1;
    // 2.2. At the end.
    if (token_list_[token_index_].type == TokenType::kEnd) {
      if (state_ == State::kInit) {
        // No protocol terminator: a relative constructor string, starting with whichever
        // component its first character announces.
        rewind();
        if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else {
          change_state(State::kPathname, 0);
        }
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == State::kAuthority) {
        // No "@": there are no credentials.
        rewind_and_set_state(State::kHostname);
        token_index_ += token_increment_;
        continue;
      }
      change_state(State::kDone, 0);
      break;
    }
    // 2.3. Component boundaries inside "{ ... }" are ignored.
    if (is_group_open()) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    // 2.4.
    if (group_depth_ > 0) {
      if (is_group_close()) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    // 2.5.
    switch (state_) {
      case State::kInit:
        if (is_protocol_suffix()) rewind_and_set_state(State::kProtocol);
        break;
      case State::kProtocol:
        if (is_protocol_suffix()) {
          if (Status status = compute_protocol_matches_special_scheme_flag(); !status) {
            return status.error();
          }
          State next_state = State::kPathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next_state = State::kAuthority;
            skip = 3;
          } else if (protocol_matches_special_scheme_flag_) {
            next_state = State::kAuthority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::kAuthority:
        if (is_identity_terminator()) {
          rewind_and_set_state(State::kUsername);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::kHostname);
        }
        break;
      case State::kUsername:
        if (is_password_prefix()) {
          change_state(State::kPassword, 1);
        } else if (is_identity_terminator()) {
          change_state(State::kHostname, 1);
        }
        break;
      case State::kPassword:
        if (is_identity_terminator()) change_state(State::kHostname, 1);
        break;
      case State::kHostname:
        if (is_ipv6_open()) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
          change_state(State::kPort, 1);
        } else if (is_pathname_start()) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPort:
        if (is_pathname_start()) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPathname:
        if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kSearch:
        if (is_hash_prefix()) change_state(State::kHash, 1);
        break;
      case State::kHash:
      case State::kDone:
        break;
    }
    // 2.6.
    token_index_ += token_increment_;
  }
  // 3. A hostname without a port means the default port.
  if (result_.hostname && !result_.port) result_.port = "";
  // 4.
  return std::move(result_);
}

}  // namespace

Result<Init> parse_constructor_string(std::string_view input) {
  // 1.
  std::u32string code_points = utf8::decode_lossy(input);
  Result<std::vector<Token>> token_list = tokenize(code_points, TokenizePolicy::kLenient);
  if (!token_list) return token_list.error();
  ConstructorStringParser parser(std::move(code_points), std::move(*token_list));
  return parser.parse();
}

}  // namespace shell::urlpattern
