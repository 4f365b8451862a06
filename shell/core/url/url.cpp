// The URL record's serializers and the URL API's getters: https://url.spec.whatwg.org/#urls
#include "shell/url.hpp"

#include "url/percent_encoding.hpp"

namespace shell::url {

bool is_special_scheme(std::string_view scheme) {
  // https://url.spec.whatwg.org/#special-scheme
  switch (scheme.size()) {
    case 2:
      return scheme == "ws";
    case 3:
      return scheme == "ftp" || scheme == "wss";
    case 4:
      return scheme == "http" || scheme == "file";
    case 5:
      return scheme == "https";
    default:
      return false;
  }
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  // https://url.spec.whatwg.org/#default-port
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

bool Url::cannot_have_username_password_port() const {
  return !host || host->kind == Host::Kind::Empty || scheme == "file";
}

std::string Url::path_text() const {
  // https://url.spec.whatwg.org/#url-path-serializer
  if (has_opaque_path) return opaque_path;
  std::string out;
  size_t length = 0;
  for (const auto& segment : path) length += segment.size() + 1;
  out.reserve(length);
  for (const auto& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::serialize(bool exclude_fragment) const {
  // https://url.spec.whatwg.org/#concept-url-serializer
  std::string out;
  out.reserve(scheme.size() + username.size() + password.size() + 32 +
              (has_opaque_path ? opaque_path.size() : path.size() * 8) +
              (query ? query->size() : 0) + (fragment ? fragment->size() : 0));
  // 1. Let output be url's scheme and U+003A (:) concatenated.
  out += scheme;
  out.push_back(':');
  // 2. If url's host is non-null: "//", userinfo, host, port.
  if (host) {
    out += "//";
    if (includes_credentials()) {
      out += username;
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += host->serialize();
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  }
  // 3. Without a host, a path starting with an empty segment gets "/." so that it is not read
  //    back as an authority.
  if (!host && !has_opaque_path && path.size() > 1 && path[0].empty()) out += "/.";
  // 4. Append the result of URL path serializing url to output.
  if (has_opaque_path) {
    out += opaque_path;
  } else {
    for (const auto& segment : path) {
      out.push_back('/');
      out += segment;
    }
  }
  // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
  if (query) {
    out.push_back('?');
    out += *query;
  }
  // 6. If exclude fragment is false and url's fragment is non-null, append "#" and the fragment.
  if (!exclude_fragment && fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::string Url::protocol() const {
  return scheme + ":";
}

std::string Url::host_text() const {
  if (!host) return {};
  std::string out = host->serialize();
  if (port) {
    out.push_back(':');
    out += std::to_string(*port);
  }
  return out;
}

std::string Url::hostname() const {
  return host ? host->serialize() : std::string();
}

std::string Url::port_text() const {
  return port ? std::to_string(*port) : std::string();
}

std::string Url::pathname() const {
  return path_text();
}

std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

std::string Url::origin() const {
  // https://url.spec.whatwg.org/#concept-url-origin
  if (scheme == "blob") {
    // A blob: URL's origin is that of the URL in its path, when that is an HTTP(S) URL.
    const auto path_url = parse(path_text());
    if (path_url && (path_url->scheme == "http" || path_url->scheme == "https")) {
      return path_url->origin();
    }
    return "null";
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
      scheme == "wss") {
    // https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
    std::string out = scheme + "://" + hostname();
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
    return out;
  }
  // "file" and every other scheme: an opaque origin.
  return "null";
}

void Url::set_username(std::string_view value) {
  // https://url.spec.whatwg.org/#set-the-username
  username = utf8_percent_encode(value, EncodeSet::Userinfo);
}

void Url::set_password(std::string_view value) {
  // https://url.spec.whatwg.org/#set-the-password
  password = utf8_percent_encode(value, EncodeSet::Userinfo);
}

}  // namespace shell::url
