// libFuzzer target for URL Pattern: the constructor-string parser (a pattern given as one string)
// and the pattern-string parser of each component (a pattern given as an init record).
//
// Input layout: byte 0 picks the mode, the rest up to the first NUL is the pattern, the part
// after it a URL to match. Properties checked beyond "no crash, no undefined behaviour":
//  - test() and exec() agree (test() may take a shortcut that exec() does not);
//  - a compiled component's pattern string compiles again, to itself (it is normalized), except
//    where the standard's own algorithms do not allow it (see the NOTEs below).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/url_pattern.hpp"

namespace {

using shell::urlpattern::Init;
using shell::urlpattern::UrlPattern;

void check(bool condition, const char* what, std::string_view pattern) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s; pattern \"%.*s\"\n", what,
               static_cast<int>(pattern.size()), pattern.data());
  std::abort();
}

std::optional<std::string> Init::*component_member(std::uint8_t selector) {
  static constexpr std::optional<std::string> Init::*kMembers[] = {
      &Init::protocol, &Init::username, &Init::password, &Init::hostname,
      &Init::port,     &Init::pathname, &Init::search,   &Init::hash};
  return kMembers[selector % 8];
}

const std::string& component_pattern(const UrlPattern& pattern, std::uint8_t selector) {
  switch (selector % 8) {
    case 0:
      return pattern.protocol();
    case 1:
      return pattern.username();
    case 2:
      return pattern.password();
    case 3:
      return pattern.hostname();
    case 4:
      return pattern.port();
    case 5:
      return pattern.pathname();
    case 6:
      return pattern.search();
    default:
      return pattern.hash();
  }
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool looks_like_ipv6(std::string_view s) {
  return s.size() >= 2 && (s[0] == '[' || ((s[0] == '{' || s[0] == '\\') && s[1] == '['));
}

void check_matching(const UrlPattern& pattern, const std::string& url, std::string_view source) {
  const shell::Result<bool> tested = pattern.test(url);
  const auto executed = pattern.exec(url);
  check(tested.ok() && executed.ok(), "matching a URL string failed", source);
  check(*tested == executed->has_value(), "test() and exec() disagree", source);
}

// Pattern strings whose normalized form does not compile by the standard's own algorithms.
bool is_the_standards_own(std::uint8_t component, std::string_view text) {
  // NOTE: the URL parser drops tabs and newlines, so a fixed text of only those canonicalizes to an
  // empty fixed-text part. The standard keeps that part, and generating the pattern string writes
  // it as nothing, so the wildcard after it becomes the modifier of the one before: "*\t*?" is
  // written "**?", which reads as "*" with the modifier "*", then a stray "?".
  if (component >= 5 && text.find_first_of("\t\n\r") != std::string_view::npos) return true;
  // NOTE: each fixed-text part of a hostname is canonicalized on its own, and a group (even an
  // empty one, "{}*") ends a part. "4" alone is the IPv4 address 0.0.0.4, so "a{}*4" is written
  // "a0.0.0.4", which the host parser then reads as a bad IPv4 address.
  if (component == 3 && text.find('}') != std::string_view::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.find('\0');
  const std::string text(rest.substr(0, split));
  const std::string url =
      split == std::string_view::npos ? "" : std::string(rest.substr(split + 1));
  const bool ignore_case = (mode & 0x10) != 0;

  if ((mode & 0x80) == 0) {
    // Constructor string, with or without a base URL.
    const std::optional<std::string> base =
        (mode & 0x40) != 0 ? std::optional<std::string>("https://ziru.example/a/b?c#d")
                           : std::nullopt;
    const shell::Result<UrlPattern> pattern = UrlPattern::create(text, base, {ignore_case});
    if (pattern.ok()) check_matching(*pattern, url, text);
    return 0;
  }
  // One component of an init record.
  Init init;
  init.*component_member(mode) = text;
  const shell::Result<UrlPattern> pattern = UrlPattern::create(init, std::nullopt, {ignore_case});
  if (!pattern.ok()) return 0;
  check_matching(*pattern, url, text);
  const std::string& normalized = component_pattern(*pattern, mode);
  // NOTE: the standard picks the hostname's encoding callback by the pattern's first characters,
  // which normalization can change ("{[}" becomes "[", then read as an unclosed IPv6 address).
  if (mode % 8 == 3 && looks_like_ipv6(text) != looks_like_ipv6(normalized)) return 0;
  // NOTE: an init record's protocol loses one trailing ":", its search one leading "?" and its hash
  // one leading "#", patterns included; a normalized "#" left from "##" is stripped again.
  if ((mode % 8 == 0 && normalized.ends_with(':')) || (mode % 8 == 6 && normalized.starts_with('?')) ||
      (mode % 8 == 7 && normalized.starts_with('#'))) {
    return 0;
  }
  Init again;
  again.*component_member(mode) = normalized;
  const shell::Result<UrlPattern> recompiled =
      UrlPattern::create(again, std::nullopt, {ignore_case});
  if (!recompiled.ok() && is_the_standards_own(mode % 8, text)) return 0;
  check(recompiled.ok(), "a normalized pattern string does not compile", text);
  check(component_pattern(*recompiled, mode) == normalized,
        "a normalized pattern string is not normalized", text);
  return 0;
}
