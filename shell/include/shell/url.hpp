// URLs as the WHATWG URL Standard defines them: https://url.spec.whatwg.org/
//
// Every URL the shell compares, opens or hands to a page goes through this parser, so two spellings
// of one URL ("HTTPS://Ziru.Example:443/a/../b") compare equal after parsing and serializing.
// Input is UTF-8 bytes; invalid sequences are read as U+FFFD, as the Encoding Standard's UTF-8
// decoder does. Failure is an empty optional (the standard's "failure" carries no message).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::url {

// https://url.spec.whatwg.org/#concept-host
struct Host {
  enum class Kind { Domain, Ipv4, Ipv6, Opaque, Empty };

  Kind kind = Kind::Empty;
  std::string text;                // the ASCII domain or the opaque host
  uint32_t ipv4 = 0;               // Kind::Ipv4
  std::array<uint16_t, 8> ipv6{};  // Kind::Ipv6, pieces in order

  // https://url.spec.whatwg.org/#concept-host-serializer
  std::string serialize() const;

  friend bool operator==(const Host&, const Host&) = default;
};

// https://url.spec.whatwg.org/#concept-url
struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<uint16_t> port;
  // A URL's path is either a list of segments or, for URLs such as "mailto:x", one opaque string.
  bool has_opaque_path = false;
  std::string opaque_path;        // when has_opaque_path
  std::vector<std::string> path;  // otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool has_host() const { return host.has_value(); }
  // https://url.spec.whatwg.org/#include-credentials
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  // https://url.spec.whatwg.org/#cannot-have-a-username-password-port
  bool cannot_have_username_password_port() const;

  // https://url.spec.whatwg.org/#concept-url-serializer
  std::string serialize(bool exclude_fragment = false) const;
  // https://url.spec.whatwg.org/#url-path-serializer
  std::string path_text() const;

  // The URL API's getters (https://url.spec.whatwg.org/#api); username and password are the
  // members.
  std::string href() const { return serialize(); }
  std::string protocol() const;   // "https:"
  std::string host_text() const;  // the API's "host": hostname, then ":port" when a port is set
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;  // "" or "?query"
  std::string hash() const;    // "" or "#fragment"
  std::string origin() const;  // the serialized origin; "null" when the origin is opaque

  // https://url.spec.whatwg.org/#set-the-username and #set-the-password
  void set_username(std::string_view value);
  void set_password(std::string_view value);

  friend bool operator==(const Url&, const Url&) = default;
};

// https://url.spec.whatwg.org/#scheme-start-state and the states after it.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment
};

// The API URL parser (https://url.spec.whatwg.org/#api-url-parser): nullopt is failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser) run on an existing
// URL with a state override, as URL Pattern's canonicalisation and the URL setters use it.
// Returns false on failure; the standard's early "return" outcomes are true. Without a state
// override it parses into `url` from scratch (url is reset first).
bool basic_parse(std::string_view input, const Url* base, Url& url,
                 std::optional<State> state_override);

// https://url.spec.whatwg.org/#concept-host-parser (input is UTF-8, still percent-encoded).
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-domain-to-ascii (domain is UTF-8, already percent-decoded).
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme);
// https://url.spec.whatwg.org/#default-port
std::optional<uint16_t> default_port(std::string_view scheme);

// The percent-encode sets of https://url.spec.whatwg.org/#percent-encoded-bytes
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded
};

// https://url.spec.whatwg.org/#string-utf-8-percent-encode (UTF-8 in, invalid bytes as U+FFFD).
std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);
// Appends the encoding of `input` to `out`; the parser's allocation-free form of the above.
void utf8_percent_encode_into(std::string& out, std::string_view input, EncodeSet set,
                              bool space_as_plus = false);
// https://url.spec.whatwg.org/#percent-decode (bytes in, bytes out).
std::string percent_decode(std::string_view input);

}  // namespace shell::url
