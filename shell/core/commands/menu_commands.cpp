// Menus, submenus and menu items that pages build, each held in the application's resource table.
//
// An entry is named by its resource id and its kind, one of "Menu", "Submenu", "MenuItem",
// "Check", "Icon" and "Predefined": a call about one entry passes "rid" and "kind", and entries in
// lists are [rid, kind] pairs. Answers, by command:
//
//   new             {kind, options?, handler?}        -> [rid, id]
//       options: id (unique among the live entries; generated when absent), text, enabled,
//       accelerator ("CmdOrCtrl+Shift+S"), checked (Check), icon (an image rid or null; Icon),
//       item (a predefined item's name: "Copy", "Paste", "Quit", "Separator", ...; Predefined),
//       items (Menu, Submenu: [rid, kind] pairs it holds from the start).
//       handler: the number of the page's callback that the item's activations call.
//   append, prepend {rid, kind, items}                 -> null; items: one pair or a list of them
//   insert          {rid, kind, items, position}       -> null
//   remove          {rid, kind, item}                  -> null
//   remove_at       {rid, kind, position}              -> the removed [rid, kind], or null
//   get_items       {rid, kind}                        -> [[rid, kind, id], ...]
//   get_item        {rid, kind, id}                    -> [rid, kind, id] of a direct item, or null
//   get_text, set_text {..., text}; is_enabled, set_enabled {..., enabled};
//   is_checked, set_checked {..., checked} (Check); set_icon {..., icon: image rid or null} (Icon);
//   set_accelerator {..., accelerator: text, or null to remove it}
//   popup           {rid, kind, window?, at?}          -> null
//       window: a window's label, the calling window by default; at: {x, y, type?} from the top
//       left corner of the window's page, type "Logical" (the default) or "Physical"; without
//       it, the menu opens at the mouse pointer.
//   create_default  {}                                 -> [rid, id] of the shell's default menu,
//                                                         built of page entries
//   set_as_app_menu    {rid, kind}                     -> the page menu it replaces as
//                                                         [rid, kind], or null
//   set_as_window_menu {rid, kind, window?}            -> the same, for the window's own menu bar
//   set_as_app_window_menu, set_as_app_help_menu       -> null
//
// Only menus and submenus hold items, show as pop-ups and become menu bars. An activated item
// calls back the page that made it: window.__SHELL__.core.runCallback(handler, id), a check item
// having flipped its mark first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "detail/image_resource.hpp"
#include "detail/page_menu_model.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;
using Entry = std::shared_ptr<PageMenuEntry>;
using K = PageMenuKind;

constexpr std::string_view kModule = "menu";
constexpr K kAnyKind[] = {K::Menu, K::Submenu, K::Item, K::Check, K::Icon, K::Predefined};
constexpr K kContainers[] = {K::Menu, K::Submenu};
// What can sit in a menu, and what has text and an enabled state.
constexpr K kItems[] = {K::Submenu, K::Item, K::Check, K::Icon, K::Predefined};
constexpr K kShortcutItems[] = {K::Item, K::Check, K::Icon, K::Predefined};
constexpr K kCheck[] = {K::Check};
constexpr K kIcon[] = {K::Icon};

std::string kinds_text(std::span<const K> kinds) {
  std::string text;
  for (K kind : kinds) {
    if (!text.empty()) text += kind == kinds.back() ? " or " : ", ";
    text += kind_name(kind);
  }
  return text;
}

PageMenus& menus_of(const Invocation& call) {
  return *detail::state_of(call.app)->page_menus();
}

// `value` is the member `name` of `args`, or one of its items.
Result<K> kind_of(const CommandArgs& args, const json* value, std::string_view name,
                  std::span<const K> allowed) {
  std::optional<K> kind;
  if (value && value->is_string()) kind = kind_named(value->get_ref<const std::string&>());
  if (!kind) return args.expected(name, "a kind, one of " + kinds_text(kAnyKind));
  if (std::find(allowed.begin(), allowed.end(), *kind) == allowed.end()) {
    return args.expected(name, kinds_text(allowed) + ", not " + value->get<std::string>());
  }
  return *kind;
}

// The entry under `rid`, which must be of `kind`: a stale or mistyped id misses.
Result<Entry> lookup(const Invocation& call, ResourceId rid, K kind) {
  Entry entry = PageMenus::entry_of(resource_table(call), rid);
  if (!entry || entry->kind() != kind) {
    return make_error("no " + std::string(kind_description(kind)) + " with id " +
                      std::to_string(rid));
  }
  return entry;
}

// The entry a call is about: "rid" and "kind".
Result<Entry> entry_arg(const Invocation& call, std::span<const K> allowed) {
  const CommandArgs args(call.args);
  Result<K> kind = kind_of(args, args.find("kind"), "kind", allowed);
  if (!kind) return kind.error();
  Result<ResourceId> rid = resource_id_arg(call);
  if (!rid) return rid.error();
  return lookup(call, rid.value(), kind.value());
}

// A [rid, kind] pair naming an entry that can sit in a menu: the member `name` of `args`, or
// one of its items.
Result<Entry> pair_arg(const Invocation& call, const CommandArgs& args, const json* pair,
                       std::string_view name) {
  if (!pair || !pair->is_array() || pair->size() != 2) {
    return args.expected(name, "[rid, kind] pairs");
  }
  Result<K> kind = kind_of(args, &(*pair)[1], name, kItems);
  if (!kind) return kind.error();
  std::optional<ResourceId> rid = arg::Resource::read((*pair)[0]);
  if (!rid) return args.expected(name, "[rid, kind] pairs with a resource id");
  return lookup(call, *rid, kind.value());
}

// One pair or a list of pairs; none when not given.
Result<std::vector<Entry>> pairs_arg(const Invocation& call, const CommandArgs& args,
                                     std::string_view name) {
  std::vector<Entry> entries;
  const json* value = args.find(name);
  if (value == nullptr) return entries;
  if (!value->is_array()) return args.expected(name, "[rid, kind] pairs");
  const bool single = value->size() == 2 && !(*value)[0].is_array();
  for (const json& pair : single ? json::array({*value}) : *value) {
    Result<Entry> entry = pair_arg(call, args, &pair, name);
    if (!entry) return entry.error();
    entries.push_back(std::move(entry.value()));
  }
  return entries;
}

json pair_of(const Invocation& call, PageMenuEntry& entry) {
  return {menus_of(call).resource_id(resource_table(call), entry), kind_name(entry.kind())};
}

json triple_of(const Invocation& call, PageMenuEntry& entry) {
  json triple = pair_of(call, entry);
  triple.push_back(entry.id());
  return triple;
}

Result<std::size_t> position_arg(const Invocation& call) {
  Result<std::uint64_t> position = CommandArgs(call.args).required<arg::WholeNumber>("position");
  if (!position) return position.error();
  return static_cast<std::size_t>(position.value());
}

// A shortcut the menus can show, or none.
Result<std::optional<std::string>> accelerator_arg(const CommandArgs& args) {
  Result<std::optional<std::string>> text = args.optional<arg::Text>("accelerator");
  if (!text || !text.value()) return text;
  if (!parse_accelerator(*text.value())) {
    return args.invalid("accelerator", "cannot read the shortcut \"" + *text.value() + "\"");
  }
  return text;
}

// An image, or none; the item keeps the pixels, so closing the image later changes nothing.
Result<std::shared_ptr<const MenuIcon>> icon_arg(const Invocation& call, const CommandArgs& args) {
  Result<std::optional<ResourceId>> rid = args.optional<arg::Resource>("icon");
  if (!rid) return rid.error();
  if (!rid.value()) return std::shared_ptr<const MenuIcon>();
  Result<std::shared_ptr<ImageResource>> image =
      resource_of<ImageResource>(call, *rid.value(), "image");
  if (!image) return image.error();
  const DecodedImage& pixels = image.value()->image();
  return std::make_shared<const MenuIcon>(MenuIcon{pixels.width, pixels.height, pixels.rgba});
}

Result<Window> window_arg(const Invocation& call) {
  Result<std::optional<std::string>> label = CommandArgs(call.args).optional<arg::Text>("window");
  if (!label) return label.error();
  Window window = call.window;
  if (label.value()) {
    std::optional<Window> found = call.app.get_window(*label.value());
    if (!found) return make_error("no window labelled \"" + *label.value() + "\"");
    window = *found;
  }
  if (Status open = require_open(window); !open) return open.error();
  return window;
}

// The options of `new` that the kind reads; a field of the wrong type is refused, one that the
// kind does not read is ignored.
Result<PageMenuEntryOptions> options_arg(const Invocation& call, K kind,
                                         const CommandArgs& options) {
  PageMenuEntryOptions result;
  result.owner = detail::impl_of(call.window).weak_from_this();
  Result<std::optional<std::int64_t>> handler =
      CommandArgs(call.args).optional<arg::Integer>("handler");
  if (!handler) return handler.error();
  result.handler = handler.value();
  Result<std::optional<std::string>> id = options.optional<arg::NonEmptyText>("id");
  if (!id) return id.error();
  if (id.value()) result.id = std::move(*id.value());
  if (kind == K::Predefined) {
    Result<std::string> name = options.required<arg::Text>("item");
    if (!name) return options.expected("item", "a predefined item's name");
    std::optional<PredefinedItem> item =
        predefined_named(name.value(), call.app.context().package_info.name);
    if (!item) return options.invalid("item", "no predefined item \"" + name.value() + "\"");
    result.predefined = *item;
    result.text = item->label;
    result.accelerator = item->accelerator;
  }
  if (kind != K::Menu && options.given("text")) {
    Result<std::string> text = options.required<arg::Text>("text");
    if (!text) return text.error();
    result.text = std::move(text.value());
  }
  if (kind != K::Menu && options.given("enabled")) {
    Result<bool> enabled = options.required<arg::Flag>("enabled");
    if (!enabled) return enabled.error();
    result.enabled = enabled.value();
  }
  if (std::find(std::begin(kShortcutItems), std::end(kShortcutItems), kind) !=
          std::end(kShortcutItems) &&
      options.given("accelerator")) {
    Result<std::optional<std::string>> accelerator = accelerator_arg(options);
    if (!accelerator) return accelerator.error();
    result.accelerator = std::move(accelerator.value());
  }
  if (kind == K::Check && options.given("checked")) {
    Result<bool> checked = options.required<arg::Flag>("checked");
    if (!checked) return checked.error();
    result.checked = checked.value();
  }
  if (kind == K::Icon) {
    Result<std::shared_ptr<const MenuIcon>> icon = icon_arg(call, options);
    if (!icon) return icon.error();
    result.icon = std::move(icon.value());
  }
  return result;
}

Result<json> new_entry(const Invocation& call) {
  const CommandArgs args(call.args);
  Result<K> kind = kind_of(args, args.find("kind"), "kind", kAnyKind);
  if (!kind) return kind.error();
  Result<CommandArgs> options = args.object("options");
  if (!options) return options.error();
  // Everything is read before anything is made: a refused call leaves no entry behind.
  Result<PageMenuEntryOptions> parsed = options_arg(call, kind.value(), options.value());
  if (!parsed) return parsed.error();
  Result<std::vector<Entry>> items =
      is_container(kind.value()) ? pairs_arg(call, options.value(), "items") : std::vector<Entry>();
  if (!items) return items.error();
  Result<Entry> entry = menus_of(call).create(kind.value(), std::move(parsed.value()));
  if (!entry) return entry.error();
  if (!items.value().empty()) {
    if (Status status = menus_of(call).insert(*entry.value(), std::nullopt, items.value());
        !status) {
      return status.error();
    }
  }
  return json{menus_of(call).resource_id(resource_table(call), *entry.value()),
              entry.value()->id()};
}

Result<json> add_items(const Invocation& call, std::optional<std::size_t> position) {
  Result<Entry> container = entry_arg(call, kContainers);
  if (!container) return container.error();
  const CommandArgs args(call.args);
  if (!args.given("items")) return args.expected("items", "[rid, kind] pairs");
  Result<std::vector<Entry>> items = pairs_arg(call, args, "items");
  if (!items) return items.error();
  if (Status status = menus_of(call).insert(*container.value(), position, items.value()); !status) {
    return status.error();
  }
  return json(nullptr);
}

Result<json> insert(const Invocation& call) {
  Result<std::size_t> position = position_arg(call);
  if (!position) return position.error();
  return add_items(call, position.value());
}

Result<json> remove(const Invocation& call) {
  Result<Entry> container = entry_arg(call, kContainers);
  if (!container) return container.error();
  const CommandArgs args(call.args);
  Result<Entry> item = pair_arg(call, args, args.find("item"), "item");
  if (!item) return item.error();
  if (!menus_of(call).remove(*container.value(), *item.value())) {
    return make_error("the " + std::string(kind_description(item.value()->kind())) + " \"" +
                      item.value()->id() + "\" is not in this " +
                      std::string(kind_description(container.value()->kind())));
  }
  return json(nullptr);
}

Result<json> remove_at(const Invocation& call) {
  Result<Entry> container = entry_arg(call, kContainers);
  if (!container) return container.error();
  Result<std::size_t> position = position_arg(call);
  if (!position) return position.error();
  Entry removed = menus_of(call).remove_at(*container.value(), position.value());
  if (!removed) return json(nullptr);
  return pair_of(call, *removed);
}

Result<json> get_items(const Invocation& call) {
  Result<Entry> container = entry_arg(call, kContainers);
  if (!container) return container.error();
  json list = json::array();
  for (const Entry& item : menus_of(call).items(*container.value())) {
    list.push_back(triple_of(call, *item));
  }
  return list;
}

Result<json> get_item(const Invocation& call) {
  Result<Entry> container = entry_arg(call, kContainers);
  if (!container) return container.error();
  Result<std::string> id = CommandArgs(call.args).required<arg::Text>("id");
  if (!id) return id.error();
  for (const Entry& item : menus_of(call).items(*container.value())) {
    if (item->id() == id.value()) return triple_of(call, *item);
  }
  return json(nullptr);
}

// A command that reads or sets one property of the entries of the given kinds.
template <class Handler>
void add_property(CommandRouter& router, std::string_view command, std::span<const K> kinds,
                  Handler handler) {
  router.add(key_of(kModule, command), [kinds, handler](const Invocation& call) -> Result<json> {
    Result<Entry> entry = entry_arg(call, kinds);
    if (!entry) return entry.error();
    return handler(call, menus_of(call), *entry.value());
  });
}

// A logical or physical point over the window's page, in physical pixels.
Result<std::optional<PhysicalPosition>> point_arg(const Invocation& call, const Window& window) {
  const CommandArgs args(call.args);
  const json* at = args.find("at");
  if (at == nullptr) return std::optional<PhysicalPosition>();
  const CommandArgs point(*at);
  const json* x = point.find("x");
  const json* y = point.find("y");
  const json* type = point.find("type");
  const bool physical = type && *type == "Physical";
  if (!x || !x->is_number() || !y || !y->is_number() || (type && !physical && *type != "Logical")) {
    return args.expected("at", "{x, y, type?: \"Logical\" | \"Physical\"}");
  }
  double scale = 1.0;
  if (!physical) {
    Result<double> factor = window.scale_factor();
    if (!factor) return factor.error();
    scale = factor.value();
  }
  auto pixel = [&](const json& value) {
    return static_cast<std::int32_t>(std::lround(value.get<double>() * scale));
  };
  return std::optional<PhysicalPosition>(PhysicalPosition{pixel(*x), pixel(*y)});
}

Result<json> popup(const Invocation& call) {
  Result<Entry> menu = entry_arg(call, kContainers);
  if (!menu) return menu.error();
  Result<Window> window = window_arg(call);
  if (!window) return window.error();
  Result<std::optional<PhysicalPosition>> at = point_arg(call, window.value());
  if (!at) return at.error();
  const Menu shown = menus_of(call).snapshot(*menu.value());
  if (Status status = window.value().popup_menu(shown, at.value()); !status) {
    return status.error();
  }
  return json(nullptr);
}

// The default menu's entries as page entries, made by the calling page.
Result<Entry> build_entries(const Invocation& call, K kind, const std::vector<MenuEntry>& source,
                            PageMenuEntryOptions options) {
  options.owner = detail::impl_of(call.window).weak_from_this();
  Result<Entry> container = menus_of(call).create(kind, std::move(options));
  if (!container) return container.error();
  std::vector<Entry> items;
  for (const MenuEntry& entry : source) {
    Result<Entry> item = make_error("");
    PageMenuEntryOptions item_options;
    item_options.owner = detail::impl_of(call.window).weak_from_this();
    if (const auto* submenu = std::get_if<Submenu>(&entry)) {
      item_options.text = submenu->label;
      item_options.enabled = submenu->enabled;
      item = build_entries(call, K::Submenu, submenu->items, std::move(item_options));
    } else if (const auto* menu_item = std::get_if<MenuItem>(&entry)) {
      item_options.text = menu_item->label;
      item_options.enabled = menu_item->enabled;
      item_options.accelerator = menu_item->accelerator;
      item_options.predefined.action = menu_item->action;
      item = menus_of(call).create(menu_item->action ? K::Predefined : K::Item,
                                   std::move(item_options));
    } else {
      item_options.predefined.separator = true;
      item = menus_of(call).create(K::Predefined, std::move(item_options));
    }
    if (!item) return item.error();
    items.push_back(std::move(item.value()));
  }
  if (Status status = menus_of(call).insert(*container.value(), std::nullopt, items); !status) {
    return status.error();
  }
  return container;
}

Result<json> create_default(const Invocation& call) {
  Result<Menu> menu = Menu::default_menu(call.app);
  if (!menu) return menu.error();
  Result<Entry> entry = build_entries(call, K::Menu, menu.value().items(), {});
  if (!entry) return entry.error();
  return json{menus_of(call).resource_id(resource_table(call), *entry.value()),
              entry.value()->id()};
}

json replaced(const Invocation& call, const std::shared_ptr<PageMenuSource>& previous) {
  auto entry = std::dynamic_pointer_cast<PageMenuEntry>(previous);
  return entry ? pair_of(call, *entry) : json(nullptr);
}

Result<json> set_as_app_menu(const Invocation& call) {
  Result<Entry> menu = entry_arg(call, kContainers);
  if (!menu) return menu.error();
  Result<std::shared_ptr<PageMenuSource>> previous = detail::state_of(call.app)->set_page_menu(
      std::dynamic_pointer_cast<PageMenuSource>(menu.value()->as_resource()));
  if (!previous) return previous.error();
  return replaced(call, previous.value());
}

Result<json> set_as_window_menu(const Invocation& call) {
  Result<Entry> menu = entry_arg(call, kContainers);
  if (!menu) return menu.error();
  Result<Window> window = window_arg(call);
  if (!window) return window.error();
  Result<std::shared_ptr<PageMenuSource>> previous =
      detail::impl_of(window.value())
          .set_page_menu(std::dynamic_pointer_cast<PageMenuSource>(menu.value()->as_resource()));
  if (!previous) return previous.error();
  return replaced(call, previous.value());
}

}  // namespace

void register_menu_commands(CommandRouter& router) {
  router.add(key_of(kModule, names::kMenuNew), new_entry);
  router.add(key_of(kModule, names::kMenuAppend),
             [](const Invocation& call) { return add_items(call, std::nullopt); });
  router.add(key_of(kModule, names::kMenuPrepend),
             [](const Invocation& call) { return add_items(call, std::size_t{0}); });
  router.add(key_of(kModule, names::kMenuInsert), insert);
  router.add(key_of(kModule, names::kMenuRemove), remove);
  router.add(key_of(kModule, names::kMenuRemoveAt), remove_at);
  router.add(key_of(kModule, names::kMenuGetItems), get_items);
  router.add(key_of(kModule, names::kMenuGetItem), get_item);
  router.add(key_of(kModule, names::kMenuPopup), popup);
  router.add(key_of(kModule, names::kMenuCreateDefault), create_default);
  router.add(key_of(kModule, names::kMenuSetAsAppMenu), set_as_app_menu);
  router.add(key_of(kModule, names::kMenuSetAsWindowMenu), set_as_window_menu);
  // The application's Window and Help menus are a notion of another desktop, where the system
  // adds entries to them; menu bars here are only what the page puts in them. Accepted so that a
  // page written for that desktop runs, and nothing changes.
  for (std::string_view elsewhere :
       {names::kMenuSetAsAppWindowMenu, names::kMenuSetAsAppHelpMenu}) {
    router.add(key_of(kModule, elsewhere),
               [](const Invocation&) -> Result<json> { return json(nullptr); });
  }

  add_property(router, names::kMenuGetText, kItems,
               [](const Invocation&, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 return json(menus.text(entry));
               });
  add_property(router, names::kMenuSetText, kItems,
               [](const Invocation& call, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 Result<std::string> text = CommandArgs(call.args).required<arg::Text>("text");
                 if (!text) return text.error();
                 menus.set_text(entry, std::move(text.value()));
                 return json(nullptr);
               });
  add_property(router, names::kMenuIsEnabled, kItems,
               [](const Invocation&, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 return json(menus.enabled(entry));
               });
  add_property(router, names::kMenuSetEnabled, kItems,
               [](const Invocation& call, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 Result<bool> enabled = CommandArgs(call.args).required<arg::Flag>("enabled");
                 if (!enabled) return enabled.error();
                 menus.set_enabled(entry, enabled.value());
                 return json(nullptr);
               });
  add_property(router, names::kMenuSetAccelerator, kShortcutItems,
               [](const Invocation& call, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 Result<std::optional<std::string>> accelerator =
                     accelerator_arg(CommandArgs(call.args));
                 if (!accelerator) return accelerator.error();
                 menus.set_accelerator(entry, std::move(accelerator.value()));
                 return json(nullptr);
               });
  add_property(router, names::kMenuIsChecked, kCheck,
               [](const Invocation&, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 return json(menus.checked(entry));
               });
  add_property(router, names::kMenuSetChecked, kCheck,
               [](const Invocation& call, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 Result<bool> checked = CommandArgs(call.args).required<arg::Flag>("checked");
                 if (!checked) return checked.error();
                 menus.set_checked(entry, checked.value());
                 return json(nullptr);
               });
  add_property(router, names::kMenuSetIcon, kIcon,
               [](const Invocation& call, PageMenus& menus, PageMenuEntry& entry) -> Result<json> {
                 Result<std::shared_ptr<const MenuIcon>> icon =
                     icon_arg(call, CommandArgs(call.args));
                 if (!icon) return icon.error();
                 menus.set_icon(entry, std::move(icon.value()));
                 return json(nullptr);
               });
}

}  // namespace shell::detail
