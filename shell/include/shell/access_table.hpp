// The application's resolved grant of native commands to page scripts: for every command a page
// may call, the origins from which and the windows in which it may call it. The permission
// authority decides every page call on this table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/acl.hpp"
#include "shell/glob.hpp"
#include "shell/result.hpp"
#include "shell/url_pattern.hpp"

namespace shell::acl {

// The application's own embedded content, served under app://localhost/.
struct LocalOrigin {};

// Pages whose URL a URL Pattern (https://urlpattern.spec.whatwg.org/) matches.
struct RemoteOrigin {
  // The constructor string as the grant writes it ("https://*.ziru.example/*").
  std::string source;
  urlpattern::UrlPattern pattern;

  // Compiles `source` as a URL Pattern constructor string, with every part the text leaves open
  // made a wildcard: an absent or empty search or hash, and an absent or empty path or a path of
  // just "/", become "*". So "https://ziru.example" covers every page on that host.
  static Result<RemoteOrigin> compile(std::string_view source);
};

using GrantOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// One way a command may be called. Every entry owns its compiled patterns; entries share nothing.
struct GrantedCommand {
  GrantOrigin origin;
  // Labels of the windows it may be called in, matched whole ("ziru-*", "main").
  std::vector<Glob> window_globs;
  // Labels of the web views it may be called in; a match here suffices without a window match.
  std::vector<Glob> webview_globs;
  // A scope bound to this command alone, in AccessTable::scopes_by_ref.
  std::optional<std::uint64_t> scope_ref;
};

// Scope values (a facility reads them as JSON): what is allowed, and what is refused even so.
struct ScopeGrant {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

// Every map is ordered by the byte order of its keys. Command keys are spelt as in
// shell/commands.hpp ("@window/is_focused"); a command of the application's own has its bare name.
struct AccessTable {
  // Never an empty list.
  std::map<std::string, std::vector<GrantedCommand>, std::less<>> allowed;
  std::map<std::string, std::vector<GrantedCommand>, std::less<>> denied;
  std::map<std::uint64_t, ScopeGrant> scopes_by_ref;
  // By module short name ("opener"): the scope of every command of that module.
  std::map<std::string, ScopeGrant, std::less<>> module_scopes;
  // Whether the application declares permissions for commands of its own. While it does not,
  // such a command from local content goes to the application's handler unchecked.
  bool has_own_manifest = false;
};

}  // namespace shell::acl
