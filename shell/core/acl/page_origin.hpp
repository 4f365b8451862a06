// The calling page as the grant's entries see it: the application's local content, or a URL
// for the remote URL Patterns.
#pragma once

#include <string_view>

#include "shell/access_table.hpp"

namespace shell::acl {

struct PageOrigin {
  bool local = false;
  urlpattern::Input url;
};

// Local content is told by its URL: the shell serves the embedded assets under app://localhost/.
PageOrigin page_origin(std::string_view url);
bool origin_matches(const GrantOrigin& origin, const PageOrigin& page);

}  // namespace shell::acl
