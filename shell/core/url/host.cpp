// https://url.spec.whatwg.org/#host-parsing and #host-serializing
#include "shell/url.hpp"
#include "url/code_points.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encoding.hpp"
#include "shell/utf8.hpp"

namespace shell::url {
namespace {

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<Host> parse_opaque_host(std::string_view input) {
  // 1. If input contains a forbidden host code point, return failure.
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  // 2-3. (Validation errors only.)
  // 4. Return the result of running UTF-8 percent-encode on input using the C0 control set.
  Host host;
  if (input.empty()) return host;  // the empty host
  host.kind = Host::Kind::Opaque;
  utf8_percent_encode_into(host.text, input, EncodeSet::C0Control);
  return host;
}

}  // namespace

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  // 1. If input starts with "[", it must end with "]" and hold an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = detail::parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    Host host;
    host.kind = Host::Kind::Ipv6;
    host.ipv6 = *address;
    return host;
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque) return parse_opaque_host(input);
  // 3. Assert: input is not the empty string.
  if (input.empty()) return std::nullopt;
  // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  //    input. (Invalid sequences become U+FFFD, which domain to ASCII rejects.)
  std::optional<std::string> ascii_domain;
  if (input.find('%') == std::string_view::npos) {
    ascii_domain = domain_to_ascii(input, false);
  } else {
    std::string domain = percent_decode(input);
    if (!utf8::is_valid(domain)) domain = utf8::repair(domain);
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    ascii_domain = domain_to_ascii(domain, false);
  }
  // 6. If asciiDomain is failure, then return failure.
  if (!ascii_domain) return std::nullopt;
  // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (detail::ends_in_a_number(*ascii_domain)) {
    const auto address = detail::parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    Host host;
    host.kind = Host::Kind::Ipv4;
    host.ipv4 = *address;
    return host;
  }
  // 8. Return asciiDomain.
  Host host;
  host.kind = Host::Kind::Domain;
  host.text = std::move(*ascii_domain);
  return host;
}

std::string Host::serialize() const {
  std::string out;
  switch (kind) {
    case Kind::Ipv4:
      detail::serialize_ipv4(out, ipv4);
      break;
    case Kind::Ipv6:
      out.push_back('[');
      detail::serialize_ipv6(out, ipv6);
      out.push_back(']');
      break;
    case Kind::Domain:
    case Kind::Opaque:
      out = text;
      break;
    case Kind::Empty:
      break;
  }
  return out;
}

}  // namespace shell::url
