// The basic URL parser: https://url.spec.whatwg.org/#concept-basic-url-parser
//
// NOTE: the standard walks code points; this walks UTF-8 bytes. Every decision of the state
// machine is about ASCII, and every non-ASCII byte is in every percent-encode set, so encoding byte
// by byte is the same as encoding code point by code point. Invalid UTF-8 is repaired up front
// (each bad sequence becomes U+FFFD), so the bytes always spell scalar values.
#include <string>

#include "shell/url.hpp"
#include "url/percent_encoding.hpp"
#include "shell/utf8.hpp"

namespace shell::url {
namespace {

constexpr int kEof = -1;

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
char ascii_lower(int c) {
  return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
}
bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}
// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

enum class Outcome { Continue, Return, Failure };

class Parser {
 public:
  Parser(std::string_view input, const Url* base, Url& url, std::optional<State> state_override)
      : input_(input),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(State::SchemeStart)),
        special_(is_special_scheme(url.scheme)) {}

  bool run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (;;) {
      const int c = pointer_ < size ? static_cast<unsigned char>(input_[pointer_]) : kEof;
      const Outcome outcome = step(c);
      if (outcome == Outcome::Failure) return false;
      if (outcome == Outcome::Return) return true;
      if (pointer_ >= size) return true;
      ++pointer_;
    }
  }

 private:
  // The substring after the pointer.
  std::string_view remaining() const {
    const auto next = static_cast<size_t>(pointer_ + 1);
    return next < input_.size() ? input_.substr(next) : std::string_view();
  }
  // The substring from the pointer on.
  std::string_view from_pointer() const {
    const auto at = static_cast<size_t>(pointer_);
    return at < input_.size() ? input_.substr(at) : std::string_view();
  }
  // OPTIMIZATION: "url is special" is asked for nearly every byte; it changes only with the scheme.
  bool special() const { return special_; }
  void set_scheme(std::string_view scheme) {
    url_.scheme = scheme;
    special_ = is_special_scheme(scheme);
  }
  // Like consume_run, for the states that copy bytes unencoded into buffer.
  template <class Stop>
  void consume_raw_run(Stop stop) {
    // The byte at the pointer is the state's own, whatever stop says of it.
    const size_t start = static_cast<size_t>(pointer_);
    size_t i = start + 1;
    while (i < input_.size() && !stop(input_[i])) ++i;
    buffer_.append(input_, start, i - start);
    pointer_ = static_cast<std::ptrdiff_t>(i) - 1;
  }
  // Appends the byte at the pointer and the bytes after it to `out`, percent-encoded with `set`,
  // up to (not including) the next byte for which stop(byte) holds; the pointer is left on the
  // last byte consumed. Equivalent to running the state once per byte, without the per-byte
  // dispatch.
  template <class Stop>
  void consume_run(std::string& out, EncodeSet set, Stop stop) {
    size_t i = static_cast<size_t>(pointer_);
    detail::append_encoded_byte(out, input_[i++], set);  // the state's own byte
    while (i < input_.size() && !stop(input_[i]))
      detail::append_encoded_byte(out, input_[i++], set);
    pointer_ = static_cast<std::ptrdiff_t>(i) - 1;
  }

  Outcome step(int c) {
    switch (state_) {
      case State::SchemeStart:
        return scheme_start(c);
      case State::Scheme:
        return scheme(c);
      case State::NoScheme:
        return no_scheme(c);
      case State::SpecialRelativeOrAuthority:
        return special_relative_or_authority(c);
      case State::PathOrAuthority:
        return path_or_authority(c);
      case State::Relative:
        return relative(c);
      case State::RelativeSlash:
        return relative_slash(c);
      case State::SpecialAuthoritySlashes:
        return special_authority_slashes(c);
      case State::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes(c);
      case State::Authority:
        return authority(c);
      case State::Host:
      case State::Hostname:
        return host(c);
      case State::Port:
        return port(c);
      case State::File:
        return file(c);
      case State::FileSlash:
        return file_slash(c);
      case State::FileHost:
        return file_host(c);
      case State::PathStart:
        return path_start(c);
      case State::Path:
        return path(c);
      case State::OpaquePath:
        return opaque_path(c);
      case State::Query:
        return query(c);
      case State::Fragment:
        return fragment(c);
    }
    return Outcome::Failure;
  }

  // https://url.spec.whatwg.org/#scheme-start-state
  Outcome scheme_start(int c) {
    // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
    if (is_ascii_alpha(c)) {
      buffer_.push_back(ascii_lower(c));
      state_ = State::Scheme;
      return Outcome::Continue;
    }
    // 2. Otherwise, if state override is not given, set state to no scheme state and decrease
    //    pointer by 1.
    if (!override_) {
      state_ = State::NoScheme;
      --pointer_;
      return Outcome::Continue;
    }
    // 3. Otherwise, return failure.
    return Outcome::Failure;
  }

  // https://url.spec.whatwg.org/#scheme-state
  Outcome scheme(int c) {
    // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
    //    lowercased, to buffer.
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
      buffer_.push_back(ascii_lower(c));
      return Outcome::Continue;
    }
    // 2. Otherwise, if c is U+003A (:), then:
    if (c == ':') {
      // 2.1. If state override is given, then the scheme change must keep the URL coherent.
      if (override_) {
        const bool buffer_special = is_special_scheme(buffer_);
        if (special() != buffer_special) return Outcome::Return;
        if ((url_.includes_credentials() || url_.port) && buffer_ == "file") {
          return Outcome::Return;
        }
        if (url_.scheme == "file" && url_.host && url_.host->kind == Host::Kind::Empty) {
          return Outcome::Return;
        }
      }
      // 2.2. Set url's scheme to buffer.
      set_scheme(buffer_);
      // 2.3. If state override is given: drop a default port, then return.
      if (override_) {
        if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
        return Outcome::Return;
      }
      // 2.4. Set buffer to the empty string.
      buffer_.clear();
      if (url_.scheme == "file") {
        // 2.5. If url's scheme is "file": file state.
        state_ = State::File;
      } else if (special() && base_ && base_->scheme == url_.scheme) {
        // 2.6. Special, with a base of the same scheme.
        state_ = State::SpecialRelativeOrAuthority;
      } else if (special()) {
        // 2.7. Otherwise, if url is special, set state to special authority slashes state.
        state_ = State::SpecialAuthoritySlashes;
      } else if (remaining().starts_with('/')) {
        // 2.8. Otherwise, if remaining starts with an U+002F (/), path or authority state.
        state_ = State::PathOrAuthority;
        ++pointer_;
      } else {
        // 2.9. Otherwise, set url's path to the empty string and set state to opaque path state.
        url_.has_opaque_path = true;
        url_.opaque_path.clear();
        url_.path.clear();
        state_ = State::OpaquePath;
      }
      return Outcome::Continue;
    }
    // 3. Otherwise, if state override is not given, start over in no scheme state.
    if (!override_) {
      buffer_.clear();
      state_ = State::NoScheme;
      pointer_ = -1;
      return Outcome::Continue;
    }
    // 4. Otherwise, return failure.
    return Outcome::Failure;
  }

  // https://url.spec.whatwg.org/#no-scheme-state
  Outcome no_scheme(int c) {
    // 1. Without a base, or with an opaque-path base and c not "#", fail.
    if (!base_ || (base_->has_opaque_path && c != '#')) return Outcome::Failure;
    // 2. With an opaque-path base and c "#": copy the base and go to the fragment.
    if (base_->has_opaque_path && c == '#') {
      set_scheme(base_->scheme);
      url_.has_opaque_path = true;
      url_.opaque_path = base_->opaque_path;
      url_.query = base_->query;
      url_.fragment.emplace();
      state_ = State::Fragment;
    } else if (base_->scheme != "file") {
      // 3. Otherwise, if base's scheme is not "file", relative state.
      state_ = State::Relative;
      --pointer_;
    } else {
      // 4. Otherwise, file state.
      state_ = State::File;
      --pointer_;
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#special-relative-or-authority-state
  Outcome special_relative_or_authority(int c) {
    if (c == '/' && remaining().starts_with('/')) {
      state_ = State::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = State::Relative;
      --pointer_;
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#path-or-authority-state
  Outcome path_or_authority(int c) {
    if (c == '/') {
      state_ = State::Authority;
    } else {
      state_ = State::Path;
      --pointer_;
    }
    return Outcome::Continue;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  // https://url.spec.whatwg.org/#relative-state
  Outcome relative(int c) {
    // 1-2. Assert: base's scheme is not "file". Set url's scheme to base's scheme.
    set_scheme(base_->scheme);
    if (c == '/' || (special() && c == '\\')) {
      // 3-4. Relative slash state.
      state_ = State::RelativeSlash;
      return Outcome::Continue;
    }
    // 5. Otherwise: copy everything from base but the fragment.
    copy_authority_from_base();
    url_.has_opaque_path = base_->has_opaque_path;
    url_.opaque_path = base_->opaque_path;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::Fragment;
    } else if (c != kEof) {
      url_.query.reset();
      shorten_path(url_);
      state_ = State::Path;
      --pointer_;
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#relative-slash-state
  Outcome relative_slash(int c) {
    if (special() && (c == '/' || c == '\\')) {
      state_ = State::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      state_ = State::Authority;
    } else {
      copy_authority_from_base();
      state_ = State::Path;
      --pointer_;
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#special-authority-slashes-state
  Outcome special_authority_slashes(int c) {
    if (c == '/' && remaining().starts_with('/')) {
      state_ = State::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = State::SpecialAuthorityIgnoreSlashes;
      --pointer_;
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
  Outcome special_authority_ignore_slashes(int c) {
    if (c != '/' && c != '\\') {
      state_ = State::Authority;
      --pointer_;
    }
    return Outcome::Continue;
  }

  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  // https://url.spec.whatwg.org/#authority-state
  Outcome authority(int c) {
    if (c == '@') {
      // 1. An "@": what the buffer holds is userinfo.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (char code_point : buffer_) {
        if (code_point == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        detail::append_encoded_byte(password_token_seen_ ? url_.password : url_.username,
                                    code_point, EncodeSet::Userinfo);
      }
      buffer_.clear();
    } else if (ends_authority(c)) {
      // 2. The end of the authority: re-read the buffer as the host.
      if (at_sign_seen_ && buffer_.empty()) return Outcome::Failure;
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::Host;
    } else {
      // 3. Otherwise, append c to buffer.
      const bool special = special_;
      consume_raw_run([special](char b) {
        return b == '@' || b == '/' || b == '?' || b == '#' || (special && b == '\\');
      });
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#host-state
  Outcome host(int c) {
    // 1. With a state override on a file URL, the file host state takes over.
    if (override_ && url_.scheme == "file") {
      --pointer_;
      state_ = State::FileHost;
      return Outcome::Continue;
    }
    // 2. A ":" outside brackets ends the host; a port follows.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return Outcome::Failure;
      if (override_ == State::Hostname) return Outcome::Failure;
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return Outcome::Failure;
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::Port;
      return Outcome::Continue;
    }
    // 3. The end of the authority ends the host; a path follows.
    if (ends_authority(c)) {
      --pointer_;
      if (special() && buffer_.empty()) return Outcome::Failure;
      if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port)) {
        return Outcome::Failure;
      }
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return Outcome::Failure;
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::PathStart;
      if (override_) return Outcome::Return;
      return Outcome::Continue;
    }
    // 4. Otherwise: track brackets and append c to buffer.
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    if (c == '[' || c == ']') {
      buffer_.push_back(static_cast<char>(c));
      return Outcome::Continue;
    }
    const bool special = special_;
    consume_raw_run([special](char b) {
      return b == ':' || b == '[' || b == ']' || b == '/' || b == '?' || b == '#' ||
             (special && b == '\\');
    });
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#port-state
  Outcome port(int c) {
    // 1. If c is an ASCII digit, append c to buffer.
    if (is_ascii_digit(c)) {
      buffer_.push_back(static_cast<char>(c));
      return Outcome::Continue;
    }
    // 2. Otherwise, at the end of the port (or of a port-only override):
    if (ends_authority(c) || override_) {
      if (!buffer_.empty()) {
        // 2.1.1-2.1.2. Parse the decimal number; above 2^16 - 1 is failure.
        uint32_t value = 0;
        for (char digit : buffer_) {
          value = value * 10 + static_cast<uint32_t>(digit - '0');
          if (value > 65535) return Outcome::Failure;
        }
        // 2.1.3. A default port is stored as null.
        const auto port = static_cast<uint16_t>(value);
        if (default_port(url_.scheme) == port) {
          url_.port.reset();
        } else {
          url_.port = port;
        }
        buffer_.clear();
        // 2.1.5. If state override is given, then return.
        if (override_) return Outcome::Return;
      }
      // 2.2. If state override is given, then return failure.
      if (override_) return Outcome::Failure;
      // 2.3. Path start state, and decrease pointer by 1.
      state_ = State::PathStart;
      --pointer_;
      return Outcome::Continue;
    }
    // 3. Otherwise, return failure.
    return Outcome::Failure;
  }

  // https://url.spec.whatwg.org/#file-state
  Outcome file(int c) {
    // 1-2. Set url's scheme to "file" and its host to the empty string.
    set_scheme("file");
    url_.host = Host{};
    if (c == '/' || c == '\\') {
      // 3. If c is U+002F (/) or U+005C (\), file slash state.
      state_ = State::FileSlash;
    } else if (base_ && base_->scheme == "file") {
      // 4. A file base: copy its host, path and query.
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query.emplace();
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment.emplace();
        state_ = State::Fragment;
      } else if (c != kEof) {
        url_.query.reset();
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path(url_);
        } else {
          url_.path.clear();
        }
        state_ = State::Path;
        --pointer_;
      }
    } else {
      // 5. Otherwise, path state, and decrease pointer by 1.
      state_ = State::Path;
      --pointer_;
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#file-slash-state
  Outcome file_slash(int c) {
    if (c == '/' || c == '\\') {
      state_ = State::FileHost;
      return Outcome::Continue;
    }
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
          is_normalized_windows_drive_letter(base_->path[0])) {
        url_.path.push_back(base_->path[0]);
      }
    }
    state_ = State::Path;
    --pointer_;
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#file-host-state
  Outcome file_host(int c) {
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
      --pointer_;
      if (!override_ && is_windows_drive_letter(buffer_)) {
        // 1.2. The buffer is a drive letter, not a host: it is the first path segment.
        state_ = State::Path;
      } else if (buffer_.empty()) {
        // 1.3. An empty host.
        url_.host = Host{};
        if (override_) return Outcome::Return;
        state_ = State::PathStart;
      } else {
        // 1.4. Parse the host; "localhost" becomes the empty host.
        auto parsed = parse_host(buffer_, !special());
        if (!parsed) return Outcome::Failure;
        if (parsed->kind == Host::Kind::Domain && parsed->text == "localhost") *parsed = Host{};
        url_.host = std::move(*parsed);
        if (override_) return Outcome::Return;
        buffer_.clear();
        state_ = State::PathStart;
      }
      return Outcome::Continue;
    }
    buffer_.push_back(static_cast<char>(c));
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#path-start-state
  Outcome path_start(int c) {
    if (special()) {
      state_ = State::Path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (!override_ && c == '?') {
      url_.query.emplace();
      state_ = State::Query;
    } else if (!override_ && c == '#') {
      url_.fragment.emplace();
      state_ = State::Fragment;
    } else if (c != kEof) {
      state_ = State::Path;
      if (c != '/') --pointer_;
    } else if (override_ && !url_.host) {
      url_.path.emplace_back();
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#path-state
  Outcome path(int c) {
    const bool slash = c == '/' || (special() && c == '\\');
    if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
      if (is_double_dot_segment(buffer_)) {
        // 1.2. ".." removes the last segment; a final ".." leaves an empty segment.
        shorten_path(url_);
        if (!slash) url_.path.emplace_back();
      } else if (is_single_dot_segment(buffer_) && !slash) {
        // 1.3. A final "." leaves an empty segment.
        url_.path.emplace_back();
      } else if (!is_single_dot_segment(buffer_)) {
        // 1.4. A drive letter as the first segment of a file URL is normalized to "X:".
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        url_.path.push_back(buffer_);
      }
      buffer_.clear();
      if (c == '?') {
        url_.query.emplace();
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment.emplace();
        state_ = State::Fragment;
      }
      return Outcome::Continue;
    }
    // 2. Otherwise, UTF-8 percent-encode c using the path percent-encode set.
    const bool special = special_, overridden = override_.has_value();
    consume_run(buffer_, EncodeSet::Path, [special, overridden](char b) {
      return b == '/' || (special && b == '\\') || (!overridden && (b == '?' || b == '#'));
    });
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
  Outcome opaque_path(int c) {
    if (c == '?') {
      url_.query.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::Fragment;
    } else if (c == ' ') {
      // A space before "?" or "#" is encoded so the path survives a round trip through href.
      const std::string_view rest = remaining();
      if (rest.starts_with('?') || rest.starts_with('#')) {
        url_.opaque_path += "%20";
      } else {
        url_.opaque_path.push_back(' ');
      }
    } else if (c != kEof) {
      consume_run(url_.opaque_path, EncodeSet::C0Control,
                  [](char b) { return b == '?' || b == '#' || b == ' '; });
    }
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#query-state
  // OPTIMIZATION: the standard collects the query in buffer and encodes it at the end; with UTF-8
  // as the only encoding, encoding each byte as it comes gives the same string.
  Outcome query(int c) {
    if ((!override_ && c == '#') || c == kEof) {
      if (c == '#') {
        url_.fragment.emplace();
        state_ = State::Fragment;
      }
      return Outcome::Continue;
    }
    if (!url_.query) url_.query.emplace();
    const bool overridden = override_.has_value();
    consume_run(*url_.query, special() ? EncodeSet::SpecialQuery : EncodeSet::Query,
                [overridden](char b) { return !overridden && b == '#'; });
    return Outcome::Continue;
  }

  // https://url.spec.whatwg.org/#fragment-state
  Outcome fragment(int c) {
    if (c != kEof) {
      if (!url_.fragment) url_.fragment.emplace();
      consume_run(*url_.fragment, EncodeSet::Fragment, [](char) { return false; });
    }
    return Outcome::Continue;
  }

  std::string_view input_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  State state_;
  std::string buffer_;
  std::ptrdiff_t pointer_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_;
};

bool needs_cleaning(std::string_view input, bool strip_ends) {
  if (strip_ends && !input.empty() &&
      (is_c0_control_or_space(input.front()) || is_c0_control_or_space(input.back()))) {
    return true;
  }
  for (char c : input) {
    if (is_tab_or_newline(c) || static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

bool basic_parse(std::string_view input, const Url* base, Url& url,
                 std::optional<State> state_override) {
  std::string cleaned;
  const bool fresh = !state_override;
  // OPTIMIZATION: most inputs need none of steps 1-2 or the UTF-8 repair; check once.
  if (needs_cleaning(input, fresh)) {
    // 1. A fresh parse strips leading and trailing C0 control or space.
    if (fresh) {
      while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
      while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    }
    // 2. Remove all ASCII tab or newline from input.
    cleaned.reserve(input.size());
    for (char c : input) {
      if (!is_tab_or_newline(c)) cleaned.push_back(c);
    }
    if (!utf8::is_valid(cleaned)) cleaned = utf8::repair(cleaned);
    input = cleaned;
  }
  if (fresh) url = Url{};
  return Parser(input, base, url, state_override).run();
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  // OPTIMIZATION: build the URL in place in the optional.
  std::optional<Url> url(std::in_place);
  if (!basic_parse(input, base, *url, std::nullopt)) url.reset();
  return url;
}

}  // namespace shell::url
