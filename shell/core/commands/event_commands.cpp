// Events between pages: a page listens under an event name with a callback number of its own
// (the page-side core keeps the functions), and an emitted event reaches each listening document
// as a call of that callback with {event, payload, id}. Listeners belong to the document that
// registered them: they are heard there alone, and go with it or with its window.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

struct Listener {
  std::uint64_t id = 0;
  std::string event;
  PageCallback page;
  // The window, by label, whose events alone the listener hears; none hears every event.
  std::optional<std::string> target;
};

// A page's listener of application events (a back-button press, for example), which this
// platform never raises; it is kept so that removing it behaves as on the platforms that do.
struct AppListener {
  std::string event;
  PageCallback page;
};

class EventRegistry : public std::enable_shared_from_this<EventRegistry> {
 public:
  std::uint64_t listen(std::string event, PageCallback page, std::optional<std::string> target) {
    std::lock_guard lock(mutex_);
    drop_closed();
    const std::uint64_t id = next_id_++;
    listeners_.push_back({id, std::move(event), std::move(page), std::move(target)});
    return id;
  }

  // Only the document that registered a listener can remove it.
  void unlisten(std::string_view event, std::uint64_t id, const Window& window,
                DocumentId document) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) {
      return l.id == id && l.event == event && l.page.belongs_to(window, document);
    });
  }

  // The listeners an event reaches: all of its name, or with a target, those in the target
  // window and those that listen for the target's events.
  std::vector<Listener> reached(std::string_view event, const std::optional<std::string>& target) {
    std::lock_guard lock(mutex_);
    drop_closed();
    std::vector<Listener> reached;
    for (const Listener& l : listeners_) {
      if (l.event != event) continue;
      if (target && l.page.window.label() != *target && l.target != target) continue;
      reached.push_back(l);
    }
    return reached;
  }

  // Calls a listener in its document; when that document is found gone, its listeners go too.
  void deliver(const Listener& listener, std::string message) {
    std::weak_ptr<EventRegistry> weak = weak_from_this();
    call_page_callback(listener.page, std::move(message), [weak, page = listener.page] {
      if (std::shared_ptr<EventRegistry> self = weak.lock()) self->forget(page);
    });
  }

  void add_app_listener(std::string event, PageCallback page) {
    std::lock_guard lock(mutex_);
    drop_closed();
    app_listeners_.push_back({std::move(event), std::move(page)});
  }

  void remove_app_listener(std::string_view event, const PageCallback& page) {
    std::lock_guard lock(mutex_);
    std::erase_if(app_listeners_, [&](const AppListener& l) {
      return l.event == event && l.page.belongs_to(page.window, page.document) &&
             l.page.callback == page.callback;
    });
  }

 private:
  void forget(const PageCallback& gone) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_,
                  [&](const Listener& l) { return l.page.belongs_to(gone.window, gone.document); });
    std::erase_if(app_listeners_, [&](const AppListener& l) {
      return l.page.belongs_to(gone.window, gone.document);
    });
  }

  void drop_closed() {
    std::erase_if(listeners_, [](const Listener& l) { return !l.page.window.is_open(); });
    std::erase_if(app_listeners_, [](const AppListener& l) { return !l.page.window.is_open(); });
  }

  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::vector<Listener> listeners_;
  std::vector<AppListener> app_listeners_;
};

// Event names are made of letters, digits and "-", "/", ":", "_", so that they can never break
// out of the script that delivers them.
Result<std::string> event_arg(const Invocation& call) {
  const CommandArgs args(call.args);
  Result<std::string> event = args.required<arg::Text>("event");
  if (!event) return event.error();
  const std::string& name = event.value();
  const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
  if (!valid) {
    return args.invalid("event", "only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
  }
  return event;
}

Result<std::int64_t> integer_arg(const Invocation& call, std::string_view name) {
  return CommandArgs(call.args).required<arg::Integer>(name);
}

// A window label, or a {kind, label} target; nothing, or the kind "Any", means every listener.
Result<std::optional<std::string>> target_arg(const Invocation& call) {
  const CommandArgs args(call.args);
  const json* target = args.find("target");
  if (!target) return std::optional<std::string>();
  if (target->is_string()) return std::optional<std::string>(target->get<std::string>());
  if (target->is_object()) {
    auto kind = target->find("kind");
    if (kind != target->end() && *kind == "Any") return std::optional<std::string>();
    auto label = target->find("label");
    if (label != target->end() && label->is_string()) {
      return std::optional<std::string>(label->get<std::string>());
    }
  }
  return args.expected("target", "a label or {kind, label}");
}

Result<json> emit(EventRegistry& registry, const Invocation& call,
                  const std::optional<std::string>& target) {
  Result<std::string> event = event_arg(call);
  if (!event) return event.error();
  std::vector<Listener> reached = registry.reached(event.value(), target);
  if (reached.empty()) return json(nullptr);
  // The payload is written out once for every listener, and never copied: a page's payload may
  // be megabytes, and this runs on the main loop.
  const json* payload = CommandArgs(call.args).find("payload");
  const std::string payload_text = payload ? callback_text(*payload) : "null";
  const std::string event_text = callback_text(json(event.value()));
  for (const Listener& listener : reached) {
    // {event, id, payload}, as the JSON object would be written.
    std::string message;
    message.reserve(payload_text.size() + event_text.size() + 40);
    message.append("{\"event\":").append(event_text);
    message.append(",\"id\":").append(std::to_string(listener.id));
    message.append(",\"payload\":").append(payload_text).append("}");
    registry.deliver(listener, std::move(message));
  }
  return json(nullptr);
}

}  // namespace

void run_page_callback(const Window& window, std::int64_t callback, const json& payload) {
  // ASCII-only JSON is a valid script expression as it stands; text that is not UTF-8 arrives
  // with U+FFFD in its place rather than stopping the call.
  (void)window.eval("window.__SHELL__&&window.__SHELL__.core.runCallback(" +
                    std::to_string(callback) + "," +
                    payload.dump(-1, ' ', true, json::error_handler_t::replace) + ")");
}

std::string callback_text(const json& payload) {
  // Text that is not UTF-8 arrives with U+FFFD in its place rather than stopping the call.
  return payload.dump(-1, ' ', false, json::error_handler_t::replace);
}

void call_page_callback(const PageCallback& target, std::string payload_text,
                        Callback<void()> on_gone) {
  (void)target.window.call_page(target.document, target.callback, std::move(payload_text),
                                std::move(on_gone));
}

void call_page_callback(const PageCallback& target, const json& payload, Callback<void()> on_gone) {
  call_page_callback(target, callback_text(payload), std::move(on_gone));
}

void register_event_commands(CommandRouter& router) {
  auto registry = std::make_shared<EventRegistry>();

  router.add(key_of("event", names::kEventListen),
             [registry](const Invocation& call) -> Result<json> {
               Result<std::string> event = event_arg(call);
               if (!event) return event.error();
               Result<std::optional<std::string>> target = target_arg(call);
               if (!target) return target.error();
               Result<std::int64_t> handler = integer_arg(call, "handler");
               if (!handler) return handler.error();
               return json(registry->listen(std::move(event.value()),
                                            {call.window, call.document, handler.value()},
                                            std::move(target.value())));
             });
  router.add(key_of("event", names::kEventUnlisten),
             [registry](const Invocation& call) -> Result<json> {
               Result<std::string> event = event_arg(call);
               if (!event) return event.error();
               Result<std::int64_t> id = integer_arg(call, "eventId");
               if (!id) return id.error();
               if (id.value() > 0) {
                 registry->unlisten(event.value(), static_cast<std::uint64_t>(id.value()),
                                    call.window, call.document);
               }
               return json(nullptr);
             });
  router.add(key_of("event", names::kEventEmit),
             [registry](const Invocation& call) { return emit(*registry, call, std::nullopt); });
  router.add(key_of("event", names::kEventEmitTo),
             [registry](const Invocation& call) -> Result<json> {
               Result<std::optional<std::string>> target = target_arg(call);
               if (!target) return target.error();
               return emit(*registry, call, target.value());
             });

  router.add(key_of("app", names::kAppRegisterListener),
             [registry](const Invocation& call) -> Result<json> {
               Result<std::string> event = event_arg(call);
               if (!event) return event.error();
               Result<std::int64_t> handler = integer_arg(call, "handler");
               if (!handler) return handler.error();
               registry->add_app_listener(std::move(event.value()),
                                          {call.window, call.document, handler.value()});
               return json(nullptr);
             });
  router.add(key_of("app", names::kAppRemoveListener),
             [registry](const Invocation& call) -> Result<json> {
               Result<std::string> event = event_arg(call);
               if (!event) return event.error();
               Result<std::int64_t> handler = integer_arg(call, "handler");
               if (!handler) return handler.error();
               registry->remove_app_listener(event.value(),
                                             {call.window, call.document, handler.value()});
               return json(nullptr);
             });
}

}  // namespace shell::detail
