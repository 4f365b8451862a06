#include "gtk_bridge.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gobject_ptr.hpp"
#include "gtk_window.hpp"
#include "shell/call_limits.hpp"
#include "shell/command_router.hpp"
#include "shell/commands.hpp"
#include "shell/page_grant.hpp"
#include "shell/page_json.hpp"

namespace shell::gtk {
namespace {

constexpr char kMessageName[] = "shell.invoke";
constexpr char kCallbackMessage[] = "shell.callback";

// The commands whose permission the page-side scripts report: the web Notification's permission
// is whether the page may show notifications.
std::vector<std::string> reported_commands() {
  const commands::Module* notification = commands::find_module_by_short_name("notification");
  if (!notification) return {};
  return {commands::command_key(*notification, commands::names::kNotificationNotify)};
}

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
                              DocumentId document, std::string_view key,
                              std::string_view args_json) {
  // Refused before it is read: reading it is what would hold the window up.
  if (std::optional<std::string> refusal = call_size_refusal(key, args_json.size())) {
    return make_error(std::move(*refusal));
  }
  Result<nlohmann::json> args = parse_page_json(args_json);
  if (!args) {
    return make_error("Command " + std::string(key) + ": the arguments are " +
                      args.error().message);
  }
  detail::AppState& app = window.backend().app();
  const Window calling(window.shared_from_this());
  return app.commands().invoke(app.handle(), calling, url, top_url, document, key, *args);
}

gboolean on_user_message_received(WebKitWebView* view, WebKitUserMessage* message,
                                  gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kMessageName) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tsss)"))) {
    reply(message, false, "malformed page call");
    return TRUE;
  }
  // The calling document's number and URL, as the web process found them where page scripts
  // cannot reach.
  guint64 document = 0;
  const char* url = nullptr;
  const char* key = nullptr;
  const char* args = nullptr;
  g_variant_get(parameters, "(t&s&s&s)", &document, &url, &key, &args);
  // The top document's address as the view has it: local content counts as local only inside a
  // local top document, and no remote page can show or open the local scheme to make it so.
  const char* top_url = webkit_web_view_get_uri(view);
  Result<nlohmann::json> result = answer(*static_cast<GtkWindowImpl*>(self), url,
                                         top_url ? top_url : "", document, key, args);
  if (result) {
    // A handler's text that is not UTF-8 is answered with replacement characters, not dropped.
    reply(message, true, result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    reply(message, false, valid_text(result.error().message));
  }
  return TRUE;
}

void on_called_back(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Callback<void()>> on_gone(static_cast<Callback<void()>*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<WebKitUserMessage> answer(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
  GErrorPtr error(raw_error);
  GVariant* outcome = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
  // No answer means that the view's page is not the one the document lived in any more (the
  // view changed processes), or that its process is gone: the document is gone either way.
  const bool gone = !outcome || !g_variant_is_of_type(outcome, G_VARIANT_TYPE_STRING) ||
                    g_strcmp0(g_variant_get_string(outcome, nullptr), "gone") == 0;
  if (gone && *on_gone) (*on_gone)();
}

}  // namespace

// WebKit loads every module of the folder it is given, so it gets the program's private folder
// only: the one beside the program when the program runs in its build tree, where the build puts
// the module; else the installed one, reached from the program's own folder, so that an
// installation moved whole to another prefix still finds it.
static std::filesystem::path web_extension_directory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return SHELL_WEB_EXTENSIONS_INSTALLED;
  const std::filesystem::path built = SHELL_WEB_EXTENSIONS_BUILT;
  if (std::filesystem::equivalent(program.parent_path(), built.parent_path(), error)) return built;
  return (program.parent_path() / SHELL_WEB_EXTENSIONS_FROM_PROGRAM).lexically_normal();
}

void load_web_extension(WebKitWebContext* context, const PermissionAuthority& authority) {
  const std::filesystem::path directory = web_extension_directory();
  std::error_code error;
  if (!std::filesystem::exists(directory / SHELL_WEB_EXTENSION_MODULE, error)) {
    std::fprintf(stderr,
                 "warning: the web process extension %s is missing from %s: pages cannot call "
                 "native commands\n",
                 SHELL_WEB_EXTENSION_MODULE, directory.c_str());
  }
  webkit_web_context_set_web_extensions_directory(context, directory.c_str());
  const std::string grant = acl::PageGrant::describe(authority.table(), reported_commands()).dump();
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(grant.c_str()));
}

void call_document(WebKitWebView* view, DocumentId document, std::int64_t callback,
                   const std::string& payload, Callback<void()> on_gone) {
  WebKitUserMessage* message = webkit_user_message_new(
      kCallbackMessage, g_variant_new("(txs)", static_cast<guint64>(document),
                                      static_cast<gint64>(callback), payload.c_str()));
  webkit_web_view_send_message_to_page(view, message, nullptr, on_called_back,
                                       new Callback<void()>(std::move(on_gone)));
}

void connect_bridge(GtkWindowImpl& window) {
  g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_user_message_received),
                   &window);
}

}  // namespace shell::gtk
