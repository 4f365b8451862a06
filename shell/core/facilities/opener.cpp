#include "shell/opener.hpp"

#include <cctype>
#include <optional>
#include <set>
#include <string>

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "shell/commands.hpp"
#include "shell/page_scripts.hpp"
#include "shell/url.hpp"

namespace shell {
namespace {

namespace names = commands::names;
using nlohmann::json;

// A file URL for an absolute path: every byte outside the unreserved set and '/' percent-encoded
// (RFC 3986, section 2), so that spaces and non-ASCII names survive the hand-over.
std::string file_url(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

// "/a/b/file" -> "/a/b"; "/file" -> "/".
std::string parent_folder(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// The scheme of a URL as the page meant it: the URL parser's reading, or for text that does not
// parse, what a scheme-reading handler would see once the spaces and controls that the parser
// ignores are dropped.
std::string scheme_of(std::string_view text) {
  if (const std::optional<url::Url> parsed = url::parse(text)) return parsed->scheme;
  std::string scheme;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20) continue;
    if (c == ':') return scheme;
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(byte));
  }
  return {};
}

}  // namespace

Status Opener::initialize(const AppHandle& app) {
  app_ = detail::state_of(app);
  CommandRouter& router = app.commands();
  const std::string_view module = name();

  // {url, with?}: the URL goes out only when the module's scope allows it; naming an application
  // is never allowed.
  router.add(detail::key_of(module, names::kOpenerOpenUrl),
             [this](const Invocation& call) -> Result<json> {
               const detail::CommandArgs args(call.args);
               Result<std::string> url = args.required<detail::arg::Text>("url");
               if (!url) return url.error();
               Result<std::optional<std::string>> with = args.optional<detail::arg::Text>("with");
               if (!with) return with.error();
               const std::string& text = url.value();
               if (Status allowed = call.app.context().access.check_open_url(text, with.value());
                   !allowed) {
                 return allowed.error();
               }
               if (Status opened = open_url(text); !opened) return opened.error();
               return json(nullptr);
             });

  // {paths}: the system has no portable "select this file" request, so each item's folder is
  // opened in the file manager, once per folder.
  router.add(detail::key_of(module, names::kOpenerRevealItems),
             [this](const Invocation& call) -> Result<json> {
               const detail::CommandArgs args(call.args);
               Result<std::vector<std::string>> paths = args.required<detail::arg::Texts>("paths");
               if (!paths || paths->empty()) {
                 return args.expected("paths", "a non-empty array of strings");
               }
               std::set<std::string> folders;
               for (const std::string& text : paths.value()) {
                 if (!text.starts_with('/')) return make_error("path is not absolute: " + text);
                 folders.insert(parent_folder(text));
               }
               for (const std::string& folder : folders) {
                 if (Status opened = open_url(file_url(folder)); !opened) return opened.error();
               }
               return json(nullptr);
             });
  return {};
}

std::vector<std::string> Opener::page_scripts() const {
  if (!options_.open_links_on_click) return {};
  return {std::string(js::opener_link_script())};
}

Status Opener::open_url(std::string_view url) const {
  // A script URL only means something inside the page that holds it; whatever the system would
  // make of one, it must never be handed one.
  if (scheme_of(url) == "javascript")
    return make_error("Not allowed to open url " + std::string(url));
  auto app = app_.lock();
  if (!app) return make_error("the application is not running");
  return app->backend().open_url(url);
}

}  // namespace shell
