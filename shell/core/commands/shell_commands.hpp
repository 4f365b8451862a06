// The shell's own page commands (its application, window and path modules). The facilities add
// theirs when they are initialised.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "detail/resource_table.hpp"
#include "shell/command_router.hpp"

namespace shell::detail {

// A command's key from its module's short name, as the command table spells both.
std::string key_of(std::string_view module_short_name, std::string_view command_name);

class AppState;

// The window a call is about: the one its "label" names, or else the calling window.
Result<Window> target_window(const Invocation& call);
// The error a closed window answers with.
Status require_open(const Window& window);

void register_app_commands(CommandRouter& router);
void register_window_commands(CommandRouter& router);
void register_webview_commands(CommandRouter& router);
void register_path_commands(CommandRouter& router);
// The id a page passes as "rid" for something it holds in the application's resource table.
Result<ResourceId> resource_id_arg(const Invocation& call);
// The application's resource table, which the call's pages hold ids into.
ResourceTable& resource_table(const Invocation& call);
// The resource of kind T under `rid`, or the error "no <what> with id <rid>".
template <class T>
Result<std::shared_ptr<T>> resource_of(const Invocation& call, ResourceId rid,
                                       std::string_view what) {
  std::shared_ptr<T> found = resource_table(call).template get<T>(rid);
  if (!found) return make_error("no " + std::string(what) + " with id " + std::to_string(rid));
  return found;
}

void register_image_commands(CommandRouter& router);
void register_resource_commands(CommandRouter& router);
// Calls the page's callback `callback` (from core.transformCallback) with `payload`. A page that
// cannot be reached just misses the call.
void run_page_callback(const Window& window, std::int64_t callback, const nlohmann::json& payload);

// A callback that a page's document registered: where it lives, and its number there.
struct PageCallback {
  Window window;
  DocumentId document = 0;
  std::int64_t callback = 0;

  bool belongs_to(const Window& in, DocumentId from) const {
    return window == in && document == from;
  }
};
// Calls it with `payload` in the document that registered it, and nowhere else: a window that
// went on to another page, or whose frame shows another document, does not hear it. `on_gone`
// runs when that document no longer exists.
void call_page_callback(const PageCallback& target, const nlohmann::json& payload,
                        Callback<void()> on_gone);
// The same with the payload already written (callback_text), so that one large payload going to
// many documents is written once.
void call_page_callback(const PageCallback& target, std::string payload_text,
                        Callback<void()> on_gone);
// A payload as the page's callback receives it: JSON text.
std::string callback_text(const nlohmann::json& payload);

// Menus, submenus and items that pages build; their activations reach the pages through
// AppState::on_menu_item.
void register_menu_commands(CommandRouter& router);
// Tray icons that pages make, shown by the backend on the desktop's panel.
void register_tray_commands(CommandRouter& router);
// The page events and the application-event listeners, which share one registry.
void register_event_commands(CommandRouter& router);

// While the application is built, before the facilities add theirs.
void register_shell_commands(AppState& app);

}  // namespace shell::detail
