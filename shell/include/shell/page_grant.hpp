// The part of the grant that a page's own scripts report on (whether the page may show
// notifications, for one): for a few commands, the origins from which the grant lets a page call
// them. The window hands it to the web processes, which answer such a question for the asking
// document's own URL at once, without a round trip to the window.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access_table.hpp"
#include "shell/result.hpp"

namespace shell::acl {

class PageGrant {
 public:
  // Allows nothing.
  PageGrant() = default;

  // The entries of `keys` as JSON: {"allowed": {key: [origin, ...]}, "denied": {...}}, an origin
  // being null for the local content or the remote URL Pattern's source text.
  static nlohmann::json describe(const AccessTable& table, std::span<const std::string> keys);
  // Compiles what describe() gave; fails on anything else.
  static Result<PageGrant> parse(const nlohmann::json& description);

  // Whether a page at `url` may call `key`, as the access check decides it by origin: no denying
  // entry matches and an allowing one does. Window labels are not consulted: the web process
  // does not know them, and the grant names every window the program makes.
  bool allows(std::string_view key, std::string_view url) const;

 private:
  using Origins = std::map<std::string, std::vector<GrantOrigin>, std::less<>>;
  Origins allowed_;
  Origins denied_;
};

}  // namespace shell::acl
