#include "shell/notification.hpp"

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "facilities/notification_listeners.hpp"
#include "shell/commands.hpp"

namespace shell {
namespace {

namespace names = commands::names;
using nlohmann::json;

// The application may always notify: the desktop has no per-application permission to ask for.
constexpr std::string_view kGranted = "granted";

}  // namespace

NotificationBuilder& NotificationBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}

NotificationBuilder& NotificationBuilder::body(std::string body) {
  body_ = std::move(body);
  return *this;
}

Status NotificationBuilder::show() const {
  return owner_->show(title_, body_);
}

Status Notifications::initialize(const AppHandle& app) {
  app_ = detail::state_of(app);
  listeners_ = std::make_shared<detail::NotificationListeners>();
  CommandRouter& router = app.commands();
  const std::string_view module = name();
  const auto key = [module](std::string_view command) { return detail::key_of(module, command); };
  const auto answer = [](json value) {
    return [value = std::move(value)](const Invocation&) -> Result<json> { return value; };
  };

  // {title, body}: both optional, as a page's notification may have either alone.
  const auto show_one = [this](const json& options) -> Status {
    const detail::CommandArgs args(options);
    Result<std::string> title = args.value_or<detail::arg::Text>("title", {});
    if (!title) return title.error();
    Result<std::string> body = args.value_or<detail::arg::Text>("body", {});
    if (!body) return body.error();
    if (Status shown = show(title.value(), body.value()); !shown) return shown;
    listeners_->raise(detail::NotificationListeners::kReceived,
                      {{"title", title.value()}, {"body", body.value()}});
    return {};
  };
  for (std::string_view command : {names::kNotificationNotify, names::kNotificationShow}) {
    router.add(key(command), [show_one](const Invocation& call) -> Result<json> {
      if (Status shown = show_one(call.args); !shown) return shown.error();
      return json(nullptr);
    });
  }
  router.add(key(names::kNotificationShowBatch),
             [show_one](const Invocation& call) -> Result<json> {
               Result<const json*> batch =
                   detail::CommandArgs(call.args).required<detail::arg::Array>("notifications");
               if (!batch) return batch.error();
               for (const json& options : *batch.value()) {
                 if (Status shown = show_one(options); !shown) return shown.error();
               }
               return json(nullptr);
             });

  // {event, handler}: the page's callback for an event of this module, by name; answers the
  // listener's number. Names are only compared, never put into a script, so any text will do.
  router.add(key(names::kNotificationRegisterListener),
             [listeners = listeners_](const Invocation& call) -> Result<json> {
               const detail::CommandArgs args(call.args);
               Result<std::string> event = args.required<detail::arg::NonEmptyText>("event");
               if (!event) return event.error();
               Result<std::int64_t> handler = args.required<detail::arg::Integer>("handler");
               if (!handler) return handler.error();
               return json(listeners->add(std::move(event.value()),
                                          {call.window, call.document, handler.value()}));
             });

  router.add(key(names::kNotificationIsPermissionGranted), answer(true));
  router.add(key(names::kNotificationRequestPermission), answer(kGranted));
  router.add(key(names::kNotificationGetPermissionState), answer(kGranted));
  router.add(key(names::kNotificationCheckPermissions), answer(kGranted));

  // Notifications are handed to the desktop and not kept: nothing is scheduled or remembered,
  // and the desktop's notifications have no channels or action types to manage.
  router.add(key(names::kNotificationGetPending), answer(json::array()));
  router.add(key(names::kNotificationGetActive), answer(json::array()));
  router.add(key(names::kNotificationListChannels), answer(json::array()));
  router.add(key(names::kNotificationCancel), answer(nullptr));
  router.add(key(names::kNotificationRemoveActive), answer(nullptr));
  router.add(key(names::kNotificationCreateChannel), answer(nullptr));
  router.add(key(names::kNotificationDeleteChannel), answer(nullptr));
  router.add(key(names::kNotificationRegisterActionTypes), answer(nullptr));
  return {};
}

Status Notifications::show(std::string_view title, std::string_view body) const {
  auto app = app_.lock();
  if (!app) return make_error("the application is not running");
  return app->backend().notify(app->context(), title, body);
}

}  // namespace shell
