// The native commands that pages call: each key's handler, behind the permission authority.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_table.hpp"
#include "shell/callback.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace shell {

class AppHandle;

// One page call, as its handler sees it.
struct Invocation {
  const AppHandle& app;
  const Window& window;  // the calling window
  std::string_view url;  // the calling frame's URL, as the web process reports it
  const nlohmann::json& args;
  // The grant entries that let the call through, in table order (never empty).
  const std::vector<const acl::GrantedCommand*>& grants;
  // The calling document, which alone hears what it registers (0 when the caller is not a page).
  DocumentId document = 0;
};

using CommandHandler = Callback<Result<nlohmann::json>(const Invocation&)>;

class CommandRouter {
 public:
  // `key` as the command table spells it ("@window/is_focused"); a later handler replaces one
  // added before under the same key.
  void add(std::string key, CommandHandler handler);
  bool has(std::string_view key) const;

  // Every call gets an answer: the handler's result or error, "Command <key> not allowed by ACL"
  // when the authority refuses it, or "Command <key> not found" when nothing handles it.
  // `url` is the calling document's URL, `top_url` that of the top document of its page,
  // `document` the calling document's number.
  Result<nlohmann::json> invoke(const AppHandle& app, const Window& window, std::string_view url,
                                std::string_view top_url, DocumentId document, std::string_view key,
                                const nlohmann::json& args) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace shell
