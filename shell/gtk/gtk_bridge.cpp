#include "gtk_bridge.hpp"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "gobject_ptr.hpp"
#include "gtk_window.hpp"
#include "shell/command_router.hpp"
#include "shell/page_json.hpp"

namespace shell::gtk {
namespace {

constexpr char kMessageName[] = "shell.invoke";

// Only UTF-8 travels in a "s" variant; command texts are made of what the page sent.
std::string valid_text(std::string_view text) {
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

void reply(WebKitUserMessage* message, bool ok, const std::string& payload) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kMessageName, g_variant_new("(bs)", ok, payload.c_str())));
}

Result<nlohmann::json> answer(GtkWindowImpl& window, std::string_view url, std::string_view top_url,
                              std::string_view key, std::string_view args_json) {
  Result<nlohmann::json> args = parse_page_json(args_json);
  if (!args) {
    return make_error("Command " + std::string(key) + ": the arguments are " +
                      args.error().message);
  }
  detail::AppState& app = window.backend().app();
  const Window calling(window.shared_from_this());
  return app.commands().invoke(app.handle(), calling, url, top_url, key, *args);
}

gboolean on_user_message_received(WebKitWebView* view, WebKitUserMessage* message,
                                  gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kMessageName) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) {
    reply(message, false, "malformed page call");
    return TRUE;
  }
  const char* url = nullptr;
  const char* key = nullptr;
  const char* args = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &url, &key, &args);
  // The top document's address as the view has it: local content counts as local only inside a
  // local top document, and no remote page can show or open the local scheme to make it so.
  const char* top_url = webkit_web_view_get_uri(view);
  Result<nlohmann::json> result = answer(*static_cast<GtkWindowImpl*>(self), url,
                                         top_url ? top_url : "", key, args);
  if (result) {
    // A handler's text that is not UTF-8 is answered with replacement characters, not dropped.
    reply(message, true, result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    reply(message, false, valid_text(result.error().message));
  }
  return TRUE;
}

}  // namespace

// WebKit loads every module of the folder it is given, so it gets the program's private folder
// only: the one beside the program when the program runs in its build tree, where the build puts
// the module; else the installed one, reached from the program's own folder, so that an
// installation moved whole to another prefix still finds it.
std::filesystem::path web_extension_directory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return SHELL_WEB_EXTENSIONS_INSTALLED;
  const std::filesystem::path built = SHELL_WEB_EXTENSIONS_BUILT;
  if (std::filesystem::equivalent(program.parent_path(), built.parent_path(), error)) return built;
  return (program.parent_path() / SHELL_WEB_EXTENSIONS_FROM_PROGRAM).lexically_normal();
}

void load_web_extension(WebKitWebContext* context) {
  const std::filesystem::path directory = web_extension_directory();
  std::error_code error;
  if (!std::filesystem::exists(directory / SHELL_WEB_EXTENSION_MODULE, error)) {
    std::fprintf(stderr,
                 "warning: the web process extension %s is missing from %s: pages cannot call "
                 "native commands\n",
                 SHELL_WEB_EXTENSION_MODULE, directory.c_str());
  }
  webkit_web_context_set_web_extensions_directory(context, directory.c_str());
}

void connect_bridge(GtkWindowImpl& window) {
  g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_user_message_received),
                   &window);
}

}  // namespace shell::gtk
