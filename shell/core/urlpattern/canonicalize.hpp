// Encoding callbacks: canonicalisation of component texts through the URL parser
// (https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell::urlpattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
// As a pattern callback the hostname is read as a special URL's host (domain to ASCII); with a
// non-special protocol it is an opaque host.
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_hostname_for_protocol(std::string_view value,
                                                       std::string_view protocol);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value);
Result<std::string> canonicalize_port_for_protocol(std::string_view value,
                                                   std::optional<std::string_view> protocol);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace shell::urlpattern
