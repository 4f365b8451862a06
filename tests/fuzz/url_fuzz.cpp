// libFuzzer target for the URL parser. Beyond "never crashes" (ASan and UBSan watch every read),
// it checks the serializer's contract: a parsed URL's href parses again, to the same href.
// The input is parsed alone, against a base URL, and as each component of a state-override parse.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/url.hpp"

namespace {

namespace url = shell::url;

void require_round_trip(std::string_view input, const url::Url& parsed) {
  const std::string href = parsed.href();
  const auto again = url::parse(href);
  if (!again || again->href() != href) {
    std::fprintf(stderr, "round trip broken\n  input: %.*s\n  href:  %s\n  again: %s\n",
                 static_cast<int>(input.size()), input.data(), href.c_str(),
                 again ? again->href().c_str() : "(failure)");
    std::abort();
  }
  // The getters read every part of the record.
  (void)parsed.origin();
  (void)parsed.host_text();
  (void)parsed.search();
  (void)parsed.hash();
}

const url::Url& base_url() {
  static const url::Url base = *url::parse("https://user:pass@ziru.example:8443/a/b/c?q=1#f");
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const auto parsed = url::parse(input)) require_round_trip(input, *parsed);
  if (const auto relative = url::parse(input, &base_url())) require_round_trip(input, *relative);

  // The state overrides URL Pattern and the setters use, on a URL that has every component.
  for (const url::State state :
       {url::State::SchemeStart, url::State::Authority, url::State::Host, url::State::Hostname,
        url::State::Port, url::State::PathStart, url::State::Query, url::State::Fragment}) {
    url::Url target = base_url();
    if (state == url::State::Query) target.query.emplace();
    if (state == url::State::Fragment) target.fragment.emplace();
    if (url::basic_parse(input, nullptr, target, state)) (void)target.href();
  }

  (void)url::utf8_percent_encode(input, url::EncodeSet::FormUrlencoded, true);
  (void)url::percent_decode(input);
  return 0;
}
