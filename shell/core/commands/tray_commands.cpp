// Tray icons that pages put in the desktop's notification area. Each lives in the application's
// resource table until the page removes it (remove_by_id, or resources/close of its rid); a page
// finds an icon again by the id it gave or was given.
//
// Arguments ("rid" is the icon's resource id; image and menu ids are resource ids too, and null
// or a missing member means "none"):
//   new               {options?: {id?, icon?, menu?, tooltip?, title?, tempDirPath?,
//                      iconAsTemplate?, menuOnLeftClick? (true), visible? (true)}, handler?}
//                     -> [rid, id]; an id already in use is refused, none given gets one made up.
//                     `handler` is the page's callback number for the icon's events.
//   get_by_id         {id} -> [rid, id], or null when no icon has that id
//   remove_by_id      {id} -> null
//   set_icon          {rid, icon}
//   set_icon_and_template {rid, icon, asTemplate}
//   set_icon_as_template  {rid, value: bool}
//   set_menu          {rid, menu}
//   set_tooltip       {rid, value: string | null}
//   set_title         {rid, value: string | null}
//   set_visible       {rid, value: bool}
//   set_temp_dir_path {rid, path: string | null}
//   set_show_menu_on_left_click {rid, value: bool}
// The setters answer null. Events reach the handler as
//   {type: "Click", id, button: "Left" | "Middle" | "Right", buttonState: "Up",
//    position: {x, y}, rect: {position: {x, y}, size: {width, height}}}
// for what the desktop reports: its primary action is a left click, its secondary one a middle
// click, its context-menu request a right click (which also opens the menu). With a menu and
// menuOnLeftClick the primary action opens the menu and is not reported.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "detail/image_resource.hpp"
#include "detail/page_menu.hpp"
#include "detail/tray_icon.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "tray";

// Page ids of the icons, to the resource ids that hold them. An entry whose resource was closed
// some other way (resources/close) is stale and dropped when it is next looked at.
class TrayRegistry {
 public:
  std::optional<ResourceId> find(ResourceTable& resources, const std::string& id) {
    auto it = by_id_.find(id);
    if (it == by_id_.end()) return std::nullopt;
    if (!resources.get<TrayIcon>(it->second)) {
      by_id_.erase(it);
      return std::nullopt;
    }
    return it->second;
  }

  std::string unused_id(ResourceTable& resources) {
    for (;;) {
      std::string id = "tray-icon-" + std::to_string(next_generated_++);
      if (!find(resources, id)) return id;
    }
  }

  void add(const std::string& id, ResourceId rid) { by_id_[id] = rid; }
  void remove(const std::string& id) { by_id_.erase(id); }

  // Held across a whole command, so that "is this id free" and "take it" are one step.
  std::mutex mutex;

 private:
  std::map<std::string, ResourceId> by_id_;
  std::uint64_t next_generated_ = 1;
};

Result<std::shared_ptr<const ImageResource>> icon_of(const Invocation& call,
                                                     const CommandArgs& args,
                                                     std::string_view name) {
  Result<std::optional<ResourceId>> rid = args.optional<arg::Resource>(name);
  if (!rid) return rid.error();
  if (!rid.value()) return std::shared_ptr<const ImageResource>();
  Result<std::shared_ptr<ImageResource>> image =
      resource_of<ImageResource>(call, *rid.value(), "image");
  if (!image) return image.error();
  return std::shared_ptr<const ImageResource>(image.value());
}

Result<std::shared_ptr<PageMenuSource>> menu_of(const Invocation& call, const CommandArgs& args,
                                                std::string_view name) {
  Result<std::optional<ResourceId>> rid = args.optional<arg::Resource>(name);
  if (!rid) return rid.error();
  if (!rid.value()) return std::shared_ptr<PageMenuSource>();
  return resource_of<PageMenuSource>(call, *rid.value(), "menu");
}

Result<std::string> id_arg(const Invocation& call) {
  return CommandArgs(call.args).required<arg::NonEmptyText>("id");
}

Result<std::shared_ptr<TrayIcon>> tray_arg(const Invocation& call) {
  Result<ResourceId> rid = resource_id_arg(call);
  if (!rid) return rid.error();
  return resource_of<TrayIcon>(call, rid.value(), "tray icon");
}

Result<json> new_icon(TrayRegistry& registry, const Invocation& call) {
  const CommandArgs args(call.args);
  Result<CommandArgs> options = args.object("options");
  if (!options) return options.error();

  TrayIconView view;
  Result<std::shared_ptr<const ImageResource>> icon = icon_of(call, options.value(), "icon");
  if (!icon) return icon.error();
  view.icon = std::move(icon.value());
  Result<std::shared_ptr<PageMenuSource>> menu = menu_of(call, options.value(), "menu");
  if (!menu) return menu.error();
  Result<std::optional<std::string>> tooltip = options->optional<arg::Text>("tooltip");
  if (!tooltip) return tooltip.error();
  view.tooltip = std::move(tooltip.value());
  Result<std::optional<std::string>> title = options->optional<arg::Text>("title");
  if (!title) return title.error();
  view.title = std::move(title.value());
  Result<std::optional<std::string>> temp_dir = options->optional<arg::Text>("tempDirPath");
  if (!temp_dir) return temp_dir.error();
  Result<bool> as_template = options->value_or<arg::Flag>("iconAsTemplate", false);
  if (!as_template) return as_template.error();
  view.icon_as_template = as_template.value();
  Result<bool> on_left_click = options->value_or<arg::Flag>("menuOnLeftClick", true);
  if (!on_left_click) return on_left_click.error();
  view.menu_on_left_click = on_left_click.value();
  Result<bool> visible = options->value_or<arg::Flag>("visible", true);
  if (!visible) return visible.error();
  view.visible = visible.value();
  Result<std::optional<std::int64_t>> handler = args.optional<arg::Integer>("handler");
  if (!handler) return handler.error();
  Result<std::optional<std::string>> id = options->optional<arg::NonEmptyText>("id");
  if (!id) return id.error();

  ResourceTable& resources = detail::state_of(call.app)->resources();
  std::lock_guard lock(registry.mutex);
  if (id.value()) {
    view.id = std::move(*id.value());
    if (registry.find(resources, view.id)) {
      return make_error("a tray icon with id \"" + view.id + "\" already exists");
    }
  } else {
    view.id = registry.unused_id(resources);
  }
  Result<std::shared_ptr<TrayIcon>> made =
      TrayIcon::create(*detail::state_of(call.app), view, std::move(menu.value()),
                       std::move(temp_dir.value()), call.window, call.document, handler.value());
  if (!made) return make_error("failed to create the tray icon: " + made.error().message);
  const ResourceId rid = resources.add(made.value());
  registry.add(view.id, rid);
  return json::array({rid, view.id});
}

Result<json> get_by_id(TrayRegistry& registry, const Invocation& call) {
  Result<std::string> id = id_arg(call);
  if (!id) return id.error();
  std::lock_guard lock(registry.mutex);
  std::optional<ResourceId> rid =
      registry.find(detail::state_of(call.app)->resources(), id.value());
  if (!rid) return json(nullptr);
  return json::array({*rid, id.value()});
}

Result<json> remove_by_id(TrayRegistry& registry, const Invocation& call) {
  Result<std::string> id = id_arg(call);
  if (!id) return id.error();
  ResourceTable& resources = detail::state_of(call.app)->resources();
  std::lock_guard lock(registry.mutex);
  std::optional<ResourceId> rid = registry.find(resources, id.value());
  if (!rid) return make_error("no tray icon with id \"" + id.value() + "\"");
  registry.remove(id.value());
  // The table held the only lasting reference: the icon leaves the desktop here.
  (void)resources.close(*rid);
  return json(nullptr);
}

// A setter: finds the icon, then reads its own arguments and applies them.
template <class Apply>
CommandHandler setter(Apply apply) {
  return [apply](const Invocation& call) -> Result<json> {
    Result<std::shared_ptr<TrayIcon>> icon = tray_arg(call);
    if (!icon) return icon.error();
    if (Status applied = apply(call, *icon.value()); !applied) return applied.error();
    return json(nullptr);
  };
}

Status set_icon(const Invocation& call, TrayIcon& tray) {
  Result<std::shared_ptr<const ImageResource>> icon = icon_of(call, CommandArgs(call.args), "icon");
  if (!icon) return icon.error();
  tray.set_icon(std::move(icon.value()));
  return {};
}

Status set_icon_and_template(const Invocation& call, TrayIcon& tray) {
  Result<std::shared_ptr<const ImageResource>> icon = icon_of(call, CommandArgs(call.args), "icon");
  if (!icon) return icon.error();
  Result<bool> as_template = CommandArgs(call.args).required<arg::Flag>("asTemplate");
  if (!as_template) return as_template.error();
  tray.set_icon_and_template(std::move(icon.value()), as_template.value());
  return {};
}

Status set_menu(const Invocation& call, TrayIcon& tray) {
  Result<std::shared_ptr<PageMenuSource>> menu = menu_of(call, CommandArgs(call.args), "menu");
  if (!menu) return menu.error();
  tray.set_menu(std::move(menu.value()));
  return {};
}

// Setters of one member: a string or null, or a boolean.
template <void (TrayIcon::*Set)(std::optional<std::string>)>
Status set_text(const Invocation& call, TrayIcon& tray, std::string_view name) {
  Result<std::optional<std::string>> value = CommandArgs(call.args).optional<arg::Text>(name);
  if (!value) return value.error();
  (tray.*Set)(std::move(value.value()));
  return {};
}

template <void (TrayIcon::*Set)(bool)>
Status set_flag(const Invocation& call, TrayIcon& tray) {
  Result<bool> value = CommandArgs(call.args).required<arg::Flag>("value");
  if (!value) return value.error();
  (tray.*Set)(value.value());
  return {};
}

}  // namespace

void register_tray_commands(CommandRouter& router) {
  auto registry = std::make_shared<TrayRegistry>();
  router.add(key_of(kModule, names::kTrayNew),
             [registry](const Invocation& call) { return new_icon(*registry, call); });
  router.add(key_of(kModule, names::kTrayGetById),
             [registry](const Invocation& call) { return get_by_id(*registry, call); });
  router.add(key_of(kModule, names::kTrayRemoveById),
             [registry](const Invocation& call) { return remove_by_id(*registry, call); });
  router.add(key_of(kModule, names::kTraySetIcon), setter(set_icon));
  router.add(key_of(kModule, names::kTraySetIconAndTemplate), setter(set_icon_and_template));
  router.add(key_of(kModule, names::kTraySetIconAsTemplate),
             setter(set_flag<&TrayIcon::set_icon_as_template>));
  router.add(key_of(kModule, names::kTraySetMenu), setter(set_menu));
  router.add(key_of(kModule, names::kTraySetTooltip),
             setter([](const Invocation& call, TrayIcon& tray) {
               return set_text<&TrayIcon::set_tooltip>(call, tray, "value");
             }));
  router.add(key_of(kModule, names::kTraySetTitle),
             setter([](const Invocation& call, TrayIcon& tray) {
               return set_text<&TrayIcon::set_title>(call, tray, "value");
             }));
  router.add(key_of(kModule, names::kTraySetTempDirPath),
             setter([](const Invocation& call, TrayIcon& tray) {
               return set_text<&TrayIcon::set_temp_dir_path>(call, tray, "path");
             }));
  router.add(key_of(kModule, names::kTraySetVisible), setter(set_flag<&TrayIcon::set_visible>));
  router.add(key_of(kModule, names::kTraySetShowMenuOnLeftClick),
             setter(set_flag<&TrayIcon::set_menu_on_left_click>));
}

}  // namespace shell::detail
