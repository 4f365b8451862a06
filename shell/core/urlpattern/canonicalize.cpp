#include "urlpattern/canonicalize.hpp"

#include "shell/url.hpp"

namespace shell::urlpattern {
namespace {

Error invalid(std::string_view what, std::string_view value) {
  return make_error("invalid " + std::string(what) + " \"" + std::string(value) + "\"");
}

bool is_ascii_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Result<std::string> canonicalize_protocol(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-5. Parse a dummy URL with this scheme.
  url::Url dummy_url;
  if (!url::basic_parse(std::string(value) + "://dummy.test", nullptr, dummy_url, std::nullopt)) {
    return invalid("protocol", value);
  }
  return std::move(dummy_url.scheme);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
Result<std::string> canonicalize_username(std::string_view value) {
  // "Set the username" is the userinfo percent-encoding of the value.
  return url::utf8_percent_encode(value, url::EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Result<std::string> canonicalize_password(std::string_view value) {
  return url::utf8_percent_encode(value, url::EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
Result<std::string> canonicalize_hostname_for_protocol(std::string_view value,
                                                       std::string_view protocol) {
  // 1.
  if (value.empty()) return std::string();
  // 2. NOTE: the dummy URL takes a special scheme unless a non-special protocol is known, so
  // that a hostname pattern goes through domain to ASCII as the hosts it will match did.
  url::Url dummy_url;
  dummy_url.scheme =
      protocol.empty() || url::is_special_scheme(protocol) ? "https" : std::string(protocol);
  // 3-4.
  if (!url::basic_parse(value, nullptr, dummy_url, url::State::Hostname) ||
      !dummy_url.host.has_value()) {
    return invalid("hostname", value);
  }
  // 5.
  return dummy_url.host->serialize();
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  return canonicalize_hostname_for_protocol(value, "");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
Result<std::string> canonicalize_port_for_protocol(std::string_view value,
                                                   std::optional<std::string_view> protocol) {
  // 1.
  if (value.empty()) return std::string();
  // NOTE: the port state with an override stops at the first non-digit; a value that has no
  // leading digit at all is no port, and is refused rather than read as "no port".
  std::size_t first = 0;
  while (first < value.size() && is_ascii_tab_or_newline(value[first])) ++first;
  if (first == value.size() || value[first] < '0' || value[first] > '9') {
    return invalid("port", value);
  }
  // 2-3.
  url::Url dummy_url;
  if (protocol) dummy_url.scheme = std::string(*protocol);
  // 4-5.
  if (!url::basic_parse(value, nullptr, dummy_url, url::State::Port)) return invalid("port", value);
  // 6.
  return dummy_url.port ? std::to_string(*dummy_url.port) : std::string();
}

Result<std::string> canonicalize_port(std::string_view value) {
  return canonicalize_port_for_protocol(value, std::nullopt);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
Result<std::string> canonicalize_pathname(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-4. Keep the parser from adding a leading slash, or reading a leading "." as "/.".
  const bool leading_slash = value.front() == '/';
  std::string modified_value = leading_slash ? "" : "/-";
  modified_value += value;
  // 5-7.
  url::Url dummy_url;
  if (!url::basic_parse(modified_value, nullptr, dummy_url, url::State::PathStart)) {
    return invalid("pathname", value);
  }
  // 8-10.
  std::string result = dummy_url.path_text();
  if (!leading_slash) result.erase(0, 2);
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url dummy_url;
  dummy_url.has_opaque_path = true;
  if (!url::basic_parse(value, nullptr, dummy_url, url::State::OpaquePath)) {
    return invalid("pathname", value);
  }
  return dummy_url.path_text();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url dummy_url;
  dummy_url.query = "";
  if (!url::basic_parse(value, nullptr, dummy_url, url::State::Query)) {
    return invalid("search", value);
  }
  return dummy_url.query.value_or("");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  url::Url dummy_url;
  dummy_url.fragment = "";
  if (!url::basic_parse(value, nullptr, dummy_url, url::State::Fragment)) {
    return invalid("hash", value);
  }
  return dummy_url.fragment.value_or("");
}

}  // namespace shell::urlpattern
