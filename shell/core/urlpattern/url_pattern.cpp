#include "shell/url_pattern.hpp"

#include "shell/url.hpp"
#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/constructor_string_parser.hpp"
#include "urlpattern/pattern_parser.hpp"

namespace shell::urlpattern {

struct UrlPattern::Components {
  Component protocol, username, password, hostname, port, pathname, search, hash;
};

namespace {

// Whether an init record is processed as a pattern or as a URL to match.
enum class InitType { kPattern, kUrl };

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::kPattern) return std::string(input);
  return escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::kUrl) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
  std::string_view stripped_value = value;
  if (!stripped_value.empty() && stripped_value.back() == ':') stripped_value.remove_suffix(1);
  if (type == InitType::kPattern) return std::string(stripped_value);
  return canonicalize_protocol(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Result<std::string> process_pathname_for_init(std::string_view pathname_value,
                                              std::string_view protocol_value, InitType type) {
  if (type == InitType::kPattern) return std::string(pathname_value);
  // An absent protocol is taken as a special one, for the most common canonicalisation.
  if (protocol_value.empty() || url::is_special_scheme(protocol_value)) {
    return canonicalize_pathname(pathname_value);
  }
  return canonicalize_opaque_pathname(pathname_value);
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
// For a URL the component arguments start as empty strings; for a pattern they are all absent.
Result<Init> process_init(const Init& init, InitType type) {
  // 1-9.
  Init result;
  if (type == InitType::kUrl) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = "";
  }
  // 10-11. Components that the init does not give, and none more specific, come from the base.
  std::optional<url::Url> base_url;
  if (init.base_url) {
    base_url = url::parse(*init.base_url);
    if (!base_url) return make_error("invalid base URL \"" + *init.base_url + "\"");
    if (!init.protocol) result.protocol = process_base_url_string(base_url->scheme, type);
    if (type != InitType::kPattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      result.username = process_base_url_string(base_url->username, type);
    }
    if (type != InitType::kPattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = process_base_url_string(base_url->password, type);
    }
    if (!init.protocol && !init.hostname) {
      const std::string base_host = base_url->host ? base_url->host->serialize() : "";
      result.hostname = process_base_url_string(base_host, type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      result.port = base_url->port ? std::to_string(*base_url->port) : "";
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base_url->path_text(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base_url->query.value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = process_base_url_string(base_url->fragment.value_or(""), type);
    }
  }
  // 12.
  if (init.protocol) {
    Result<std::string> protocol = process_protocol_for_init(*init.protocol, type);
    if (!protocol) return protocol.error();
    result.protocol = std::move(*protocol);
  }
  // 13-15.
  if (init.username) {
    if (type == InitType::kPattern) {
      result.username = *init.username;
    } else {
      Result<std::string> username = canonicalize_username(*init.username);
      if (!username) return username.error();
      result.username = std::move(*username);
    }
  }
  if (init.password) {
    if (type == InitType::kPattern) {
      result.password = *init.password;
    } else {
      Result<std::string> password = canonicalize_password(*init.password);
      if (!password) return password.error();
      result.password = std::move(*password);
    }
  }
  if (init.hostname) {
    if (type == InitType::kPattern) {
      result.hostname = *init.hostname;
    } else {
      Result<std::string> hostname =
          canonicalize_hostname_for_protocol(*init.hostname, result.protocol.value_or(""));
      if (!hostname) return hostname.error();
      result.hostname = std::move(*hostname);
    }
  }
  // 16.
  if (init.port) {
    if (type == InitType::kPattern) {
      result.port = *init.port;
    } else {
      std::optional<std::string_view> protocol;
      if (result.protocol) protocol = *result.protocol;
      Result<std::string> port = canonicalize_port_for_protocol(*init.port, protocol);
      if (!port) return port.error();
      result.port = std::move(*port);
    }
  }
  // 17. A relative pathname is resolved against a base URL's hierarchical path.
  if (init.pathname) {
    result.pathname = *init.pathname;
    if (base_url && !base_url->has_opaque_path && !is_absolute_pathname(*result.pathname, type)) {
      const std::string base_url_path = process_base_url_string(base_url->path_text(), type);
      const std::size_t slash_index = base_url_path.rfind('/');
      if (slash_index != std::string::npos) {
        result.pathname = base_url_path.substr(0, slash_index + 1) + *result.pathname;
      }
    }
    Result<std::string> pathname =
        process_pathname_for_init(*result.pathname, result.protocol.value_or(""), type);
    if (!pathname) return pathname.error();
    result.pathname = std::move(*pathname);
  }
  // 18-19.
  if (init.search) {
    std::string_view stripped_value = *init.search;
    if (!stripped_value.empty() && stripped_value.front() == '?') stripped_value.remove_prefix(1);
    if (type == InitType::kPattern) {
      result.search = std::string(stripped_value);
    } else {
      Result<std::string> search = canonicalize_search(stripped_value);
      if (!search) return search.error();
      result.search = std::move(*search);
    }
  }
  if (init.hash) {
    std::string_view stripped_value = *init.hash;
    if (!stripped_value.empty() && stripped_value.front() == '#') stripped_value.remove_prefix(1);
    if (type == InitType::kPattern) {
      result.hash = std::string(stripped_value);
    } else {
      Result<std::string> hash = canonicalize_hash(stripped_value);
      if (!hash) return hash.error();
      result.hash = std::move(*hash);
    }
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6_address(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  if ((input[0] == '{' || input[0] == '\\') && input[1] == '[') return true;
  return false;
}

Result<Component> compile_named(std::string_view what, std::string_view input,
                                EncodingCallback encoding_callback, const PatternOptions& options) {
  Result<Component> component = Component::compile(input, encoding_callback, options);
  if (!component) return make_error(std::string(what) + ": " + component.error().message);
  return component;
}

}  // namespace

UrlPattern::UrlPattern(std::unique_ptr<Components> components)
    : components_(std::move(components)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

// https://urlpattern.spec.whatwg.org/#url-pattern-create
Result<UrlPattern> UrlPattern::create(const Input& input, std::optional<std::string> base_url,
                                      Options options) {
  // 1-3.
  Init init;
  if (const std::string* text = std::get_if<std::string>(&input)) {
    Result<Init> parsed = parse_constructor_string(*text);
    if (!parsed) return parsed.error();
    init = std::move(*parsed);
    if (!base_url && !init.protocol) {
      return make_error("a relative URL pattern \"" + *text + "\" needs a base URL");
    }
    if (base_url) init.base_url = std::move(base_url);
  } else {
    if (base_url) return make_error("a base URL goes inside the init record, not beside it");
    init = std::get<Init>(input);
  }
  // 4.
  Result<Init> processed = process_init(init, InitType::kPattern);
  if (!processed) return processed.error();
  Init& processed_init = *processed;
  // 5. Missing components match anything.
  for (std::optional<std::string>* value :
       {&processed_init.protocol, &processed_init.username, &processed_init.password,
        &processed_init.hostname, &processed_init.port, &processed_init.pathname,
        &processed_init.search, &processed_init.hash}) {
    if (!*value) *value = "*";
  }
  // 6. A special scheme's default port is no port.
  if (url::is_special_scheme(*processed_init.protocol)) {
    const std::optional<uint16_t> default_port = url::default_port(*processed_init.protocol);
    if (default_port && *processed_init.port == std::to_string(*default_port)) {
      processed_init.port = "";
    }
  }
  // 7-17.
  Result<Component> protocol =
      compile_named("protocol", *processed_init.protocol, canonicalize_protocol, kDefaultOptions);
  if (!protocol) return protocol.error();
  Result<Component> username =
      compile_named("username", *processed_init.username, canonicalize_username, kDefaultOptions);
  if (!username) return username.error();
  Result<Component> password =
      compile_named("password", *processed_init.password, canonicalize_password, kDefaultOptions);
  if (!password) return password.error();
  Result<Component> hostname = compile_named(
      "hostname", *processed_init.hostname,
      hostname_pattern_is_ipv6_address(*processed_init.hostname) ? canonicalize_ipv6_hostname
                                                                 : canonicalize_hostname,
      kHostnameOptions);
  if (!hostname) return hostname.error();
  Result<Component> port =
      compile_named("port", *processed_init.port, canonicalize_port, kDefaultOptions);
  if (!port) return port.error();
  PatternOptions compile_options = kDefaultOptions;
  compile_options.ignore_case = options.ignore_case;
  std::optional<Result<Component>> pathname;
  if (protocol->matches_special_scheme()) {
    PatternOptions path_compile_options = kPathnameOptions;
    path_compile_options.ignore_case = options.ignore_case;
    pathname = compile_named("pathname", *processed_init.pathname, canonicalize_pathname,
                             path_compile_options);
  } else {
    pathname = compile_named("pathname", *processed_init.pathname, canonicalize_opaque_pathname,
                             compile_options);
  }
  if (!*pathname) return pathname->error();
  Result<Component> search =
      compile_named("search", *processed_init.search, canonicalize_search, compile_options);
  if (!search) return search.error();
  Result<Component> hash =
      compile_named("hash", *processed_init.hash, canonicalize_hash, compile_options);
  if (!hash) return hash.error();
  // 18.
  return UrlPattern(std::make_unique<Components>(Components{
      std::move(*protocol), std::move(*username), std::move(*password), std::move(*hostname),
      std::move(*port), std::move(**pathname), std::move(*search), std::move(*hash)}));
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match
template <bool kWantResult>
Result<std::optional<MatchResult>> UrlPattern::match(
    const Input& input, const std::optional<std::string>& base_url_string) const {
  // 1-8.
  std::string protocol, username, password, hostname, port, pathname, search, hash;
  // 9-10.
  std::vector<Input> inputs;
  if (kWantResult) inputs.push_back(input);
  if (const Init* init = std::get_if<Init>(&input)) {
    // 11.
    if (base_url_string) return make_error("a base URL goes inside the init record, not beside it");
    Result<Init> apply_result = process_init(*init, InitType::kUrl);
    if (!apply_result) return std::optional<MatchResult>();
    protocol = std::move(*apply_result->protocol);
    username = std::move(*apply_result->username);
    password = std::move(*apply_result->password);
    hostname = std::move(*apply_result->hostname);
    port = std::move(*apply_result->port);
    pathname = std::move(*apply_result->pathname);
    search = std::move(*apply_result->search);
    hash = std::move(*apply_result->hash);
  } else {
    // 12.
    std::optional<url::Url> base_url;
    if (base_url_string) {
      base_url = url::parse(*base_url_string);
      if (!base_url) return std::optional<MatchResult>();
      if (kWantResult) inputs.push_back(*base_url_string);
    }
    std::optional<url::Url> url =
        url::parse(std::get<std::string>(input), base_url ? &*base_url : nullptr);
    if (!url) return std::optional<MatchResult>();
    protocol = std::move(url->scheme);
    username = std::move(url->username);
    password = std::move(url->password);
    hostname = url->host ? url->host->serialize() : "";
    port = url->port ? std::to_string(*url->port) : "";
    pathname = url->path_text();
    search = url->query.value_or("");
    hash = url->fragment.value_or("");
  }
  const Components& c = *components_;
  if constexpr (!kWantResult) {
    // 13-21, reduced to whether every component matches.
    const bool matched = c.protocol.test(protocol) && c.username.test(username) &&
                         c.password.test(password) && c.hostname.test(hostname) &&
                         c.port.test(port) && c.pathname.test(pathname) && c.search.test(search) &&
                         c.hash.test(hash);
    if (!matched) return std::optional<MatchResult>();
    return std::optional<MatchResult>(MatchResult{});
  } else {
    // 13-32.
    MatchResult result;
    const auto run = [](const Component& component, const std::string& value,
                        ComponentResult& out) {
      std::optional<ComponentResult> component_result = component.exec(value);
      if (!component_result) return false;
      out = std::move(*component_result);
      return true;
    };
    if (!run(c.protocol, protocol, result.protocol) ||
        !run(c.username, username, result.username) ||
        !run(c.password, password, result.password) ||
        !run(c.hostname, hostname, result.hostname) || !run(c.port, port, result.port) ||
        !run(c.pathname, pathname, result.pathname) || !run(c.search, search, result.search) ||
        !run(c.hash, hash, result.hash)) {
      return std::optional<MatchResult>();
    }
    result.inputs = std::move(inputs);
    return std::optional<MatchResult>(std::move(result));
  }
}

Result<bool> UrlPattern::test(const Input& input, std::optional<std::string> base_url) const {
  Result<std::optional<MatchResult>> result = match<false>(input, base_url);
  if (!result) return result.error();
  return result->has_value();
}

Result<std::optional<MatchResult>> UrlPattern::exec(const Input& input,
                                                    std::optional<std::string> base_url) const {
  return match<true>(input, base_url);
}

const std::string& UrlPattern::protocol() const {
  return components_->protocol.pattern_string();
}
const std::string& UrlPattern::username() const {
  return components_->username.pattern_string();
}
const std::string& UrlPattern::password() const {
  return components_->password.pattern_string();
}
const std::string& UrlPattern::hostname() const {
  return components_->hostname.pattern_string();
}
const std::string& UrlPattern::port() const {
  return components_->port.pattern_string();
}
const std::string& UrlPattern::pathname() const {
  return components_->pathname.pattern_string();
}
const std::string& UrlPattern::search() const {
  return components_->search.pattern_string();
}
const std::string& UrlPattern::hash() const {
  return components_->hash.pattern_string();
}

bool UrlPattern::has_regexp_groups() const {
  const Components& c = *components_;
  return c.protocol.has_regexp_groups() || c.username.has_regexp_groups() ||
         c.password.has_regexp_groups() || c.hostname.has_regexp_groups() ||
         c.port.has_regexp_groups() || c.pathname.has_regexp_groups() ||
         c.search.has_regexp_groups() || c.hash.has_regexp_groups();
}

}  // namespace shell::urlpattern
