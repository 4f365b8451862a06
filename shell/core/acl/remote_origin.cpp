#include <string>
#include <string_view>
#include <utility>

#include "shell/access_table.hpp"

namespace shell::acl {

Result<RemoteOrigin> RemoteOrigin::compile(std::string_view source) {
  auto compiled = urlpattern::UrlPattern::create(std::string(source));
  if (!compiled) {
    return make_error("remote origin \"" + std::string(source) + "\": " + compiled.error().message);
  }
  urlpattern::UrlPattern& pattern = *compiled;

  // NOTE: a constructor string already leaves an absent search, hash and path as wildcards; only
  // parts written empty ("https://ziru.example/?#") or as a bare "/" still need widening. Those
  // take a second compilation from the components, which the grant's own texts never need.
  const bool widen_path = pattern.pathname().empty() || pattern.pathname() == "/";
  const bool widen_search = pattern.search().empty();
  const bool widen_hash = pattern.hash().empty();
  if (!widen_path && !widen_search && !widen_hash) {
    return RemoteOrigin{std::string(source), std::move(pattern)};
  }
  urlpattern::Init init{
      .protocol = pattern.protocol(),
      .username = pattern.username(),
      .password = pattern.password(),
      .hostname = pattern.hostname(),
      .port = pattern.port(),
      .pathname = widen_path ? "*" : pattern.pathname(),
      .search = widen_search ? "*" : pattern.search(),
      .hash = widen_hash ? "*" : pattern.hash(),
  };
  auto widened = urlpattern::UrlPattern::create(init);
  if (!widened) {
    return make_error("remote origin \"" + std::string(source) + "\": " + widened.error().message);
  }
  return RemoteOrigin{std::string(source), std::move(widened).value()};
}

}  // namespace shell::acl
