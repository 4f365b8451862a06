#include "gtk_bridge.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "gobject_ptr.hpp"
#include "gtk_window.hpp"
#include "shell/call_limits.hpp"
#include "shell/command_router.hpp"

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

Result<nlohmann::json> answer(GtkWindowImpl& window, std::string_view url, std::string_view key,
                              std::string_view args_json) {
  // Refused before it is read: reading it is what would hold the window up.
  if (std::optional<std::string> refusal = call_size_refusal(key, args_json.size())) {
    return make_error(std::move(*refusal));
  }
  nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
  if (args.is_discarded()) {
    return make_error("Command " + std::string(key) + ": the arguments are not valid JSON");
  }
  detail::AppState& app = window.backend().app();
  const Window calling(window.shared_from_this());
  return app.commands().invoke(app.handle(), calling, url, key, args);
}

gboolean on_user_message_received(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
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
  Result<nlohmann::json> result = answer(*static_cast<GtkWindowImpl*>(self), url, key, args);
  if (result) {
    // A handler's text that is not UTF-8 is answered with replacement characters, not dropped.
    reply(message, true, result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    reply(message, false, valid_text(result.error().message));
  }
  return TRUE;
}

}  // namespace

void load_web_extension(WebKitWebContext* context) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const std::string directory = (program.parent_path() / "web-extensions").string();
  webkit_web_context_set_web_extensions_directory(context, directory.c_str());
}

void connect_bridge(GtkWindowImpl& window) {
  g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_user_message_received),
                   &window);
}

}  // namespace shell::gtk
