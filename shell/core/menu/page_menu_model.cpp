#include "detail/page_menu_model.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "commands/shell_commands.hpp"
#include "detail/window_impl.hpp"
#include "shell/page_json.hpp"
#include "shell/window.hpp"

namespace shell::detail {
namespace {

struct KindName {
  PageMenuKind kind;
  std::string_view name;
  std::string_view description;
};
constexpr std::array<KindName, 6> kKinds{{
    {PageMenuKind::Menu, "Menu", "menu"},
    {PageMenuKind::Submenu, "Submenu", "submenu"},
    {PageMenuKind::Item, "MenuItem", "menu item"},
    {PageMenuKind::Check, "Check", "check menu item"},
    {PageMenuKind::Icon, "Icon", "icon menu item"},
    {PageMenuKind::Predefined, "Predefined", "predefined menu item"},
}};

const KindName& entry_of_kind(PageMenuKind kind) {
  return *std::find_if(kKinds.begin(), kKinds.end(),
                       [&](const KindName& k) { return k.kind == kind; });
}

}  // namespace

std::string_view kind_name(PageMenuKind kind) {
  return entry_of_kind(kind).name;
}
std::string_view kind_description(PageMenuKind kind) {
  return entry_of_kind(kind).description;
}

std::optional<PageMenuKind> kind_named(std::string_view name) {
  for (const KindName& k : kKinds) {
    if (k.name == name) return k.kind;
  }
  return std::nullopt;
}

std::optional<PredefinedItem> predefined_named(std::string_view name, std::string_view product) {
  using A = PredefinedAction;
  const std::string app(product);
  struct Row {
    std::string_view name;
    std::optional<A> action;
    std::string label;
    std::optional<std::string> accelerator;
  };
  // Labels and shortcuts as in the shell's default menu, so that a page's Edit menu reads like it.
  const Row rows[] = {
      {"About", A::About, "About " + app, std::nullopt},
      {"Hide", A::Hide, "Hide " + app, "CmdOrCtrl+H"},
      {"Quit", A::Quit, "Quit " + app, "CmdOrCtrl+Q"},
      {"CloseWindow", A::CloseWindow, "Close Window", "CmdOrCtrl+W"},
      {"Undo", A::Undo, "Undo", "CmdOrCtrl+Z"},
      {"Redo", A::Redo, "Redo", "CmdOrCtrl+Shift+Z"},
      {"Cut", A::Cut, "Cut", "CmdOrCtrl+X"},
      {"Copy", A::Copy, "Copy", "CmdOrCtrl+C"},
      {"Paste", A::Paste, "Paste", "CmdOrCtrl+V"},
      {"SelectAll", A::SelectAll, "Select All", "CmdOrCtrl+A"},
      {"Fullscreen", A::Fullscreen, "Toggle Full Screen", "F11"},
      {"Minimize", A::Minimize, "Minimize", "CmdOrCtrl+M"},
      {"Maximize", A::Maximize, "Zoom", std::nullopt},
      // Other desktops' items that mean nothing here: accepted, so that a page written for them
      // still builds its menu, and shown as nothing.
      {"Services", std::nullopt, "Services", std::nullopt},
      {"HideOthers", std::nullopt, "Hide Others", std::nullopt},
      {"ShowAll", std::nullopt, "Show All", std::nullopt},
      {"BringAllToFront", std::nullopt, "Bring All to Front", std::nullopt},
  };
  if (name == "Separator") return PredefinedItem{std::nullopt, true, "", std::nullopt};
  for (const Row& row : rows) {
    if (row.name == name) return PredefinedItem{row.action, false, row.label, row.accelerator};
  }
  return std::nullopt;
}

PageMenuEntry::PageMenuEntry(std::shared_ptr<PageMenus> menus, PageMenuKind kind, std::string id,
                             PageMenuEntryOptions options)
    : menus_(std::move(menus)), kind_(kind), id_(std::move(id)), state_(std::move(options)) {}

std::shared_ptr<Resource> PageMenuItemEntry::as_resource() {
  return std::shared_ptr<Resource>(shared_from_this(), static_cast<Resource*>(this));
}

std::shared_ptr<Resource> PageMenuContainer::as_resource() {
  return std::shared_ptr<Resource>(shared_from_this(), static_cast<Resource*>(this));
}

Menu PageMenuContainer::snapshot() const {
  return menus().snapshot(*this);
}

std::uint64_t PageMenuContainer::add_change_listener(ChangeListener listener) {
  return menus().add_listener(*this, std::move(listener));
}

void PageMenuContainer::remove_change_listener(std::uint64_t number) {
  menus().remove_listener(*this, number);
}

std::optional<std::string> PageMenus::take_id(std::optional<std::string> wanted) {
  std::erase_if(by_id_, [](const auto& entry) { return entry.second.expired(); });
  if (wanted) {
    if (by_id_.contains(*wanted)) return std::nullopt;
    return wanted;
  }
  std::string id;
  do {
    id = std::to_string(next_id_++);
  } while (by_id_.contains(id));
  return id;
}

Result<std::shared_ptr<PageMenuEntry>> PageMenus::create(PageMenuKind kind,
                                                         PageMenuEntryOptions options) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> id = take_id(options.id);
  if (!id) return make_error("a menu item with the id \"" + *options.id + "\" already exists");
  std::shared_ptr<PageMenuEntry> entry;
  if (is_container(kind)) {
    entry = std::make_shared<PageMenuContainer>(shared_from_this(), kind, *id, std::move(options));
  } else {
    entry = std::make_shared<PageMenuItemEntry>(shared_from_this(), kind, *id, std::move(options));
  }
  by_id_.emplace(*id, entry);
  return entry;
}

ResourceId PageMenus::resource_id(ResourceTable& table, PageMenuEntry& entry) {
  {
    std::lock_guard lock(mutex_);
    if (entry.rid_ != 0 && entry_of(table, entry.rid_).get() == &entry) return entry.rid_;
  }
  // Added outside the lock: the table has a lock of its own, and closing may run destructors.
  const ResourceId rid = table.add(entry.as_resource());
  std::lock_guard lock(mutex_);
  entry.rid_ = rid;
  return rid;
}

std::shared_ptr<PageMenuEntry> PageMenus::entry_of(const ResourceTable& table, ResourceId rid) {
  return std::dynamic_pointer_cast<PageMenuEntry>(table.get<Resource>(rid));
}

bool PageMenus::is_within(const PageMenuEntry& entry, const PageMenuEntry& ancestor) const {
  // Up every path at once, each menu once: a menu shared by many parents is not walked again.
  std::unordered_set<const PageMenuEntry*> seen;
  std::vector<const PageMenuEntry*> pending{&entry};
  while (!pending.empty()) {
    const PageMenuEntry* next = pending.back();
    pending.pop_back();
    if (next == &ancestor) return true;
    if (!seen.insert(next).second) continue;
    for (const std::weak_ptr<PageMenuEntry>& weak : next->parents_) {
      if (std::shared_ptr<PageMenuEntry> parent = weak.lock()) pending.push_back(parent.get());
    }
  }
  return false;
}

namespace {

// The longest chain of menus through `entry` along `next` (its parents or its children), each
// menu's length worked out once. Every insert keeps chains within kMaxMenuNesting, so the
// recursion is as deep as that at most.
template <class Next>
std::size_t longest_chain(const PageMenuEntry& entry, const Next& next,
                          std::unordered_map<const PageMenuEntry*, std::size_t>& known) {
  if (!is_container(entry.kind())) return 0;
  if (auto found = known.find(&entry); found != known.end()) return found->second;
  std::size_t longest = 0;
  next(entry, [&](const PageMenuEntry& other) {
    longest = std::max(longest, longest_chain(other, next, known));
  });
  return known[&entry] = longest + 1;
}

}  // namespace

std::size_t PageMenus::levels_to(const PageMenuEntry& container) const {
  std::unordered_map<const PageMenuEntry*, std::size_t> known;
  return longest_chain(
      container,
      [](const PageMenuEntry& entry, const auto& visit) {
        for (const std::weak_ptr<PageMenuEntry>& weak : entry.parents_) {
          if (std::shared_ptr<PageMenuEntry> parent = weak.lock()) visit(*parent);
        }
      },
      known);
}

std::size_t PageMenus::levels_from(const PageMenuEntry& entry) const {
  std::unordered_map<const PageMenuEntry*, std::size_t> known;
  return longest_chain(
      entry,
      [](const PageMenuEntry& menu, const auto& visit) {
        for (const std::shared_ptr<PageMenuEntry>& child : menu.children_) visit(*child);
      },
      known);
}

Status PageMenus::insert(PageMenuEntry& container, std::optional<std::size_t> position,
                         const std::vector<std::shared_ptr<PageMenuEntry>>& items) {
  Listeners listeners;
  {
    std::lock_guard lock(mutex_);
    const std::size_t count = container.children_.size();
    if (position && *position > count) {
      return make_error("cannot insert at position " + std::to_string(*position) + " of a " +
                        std::string(kind_description(container.kind_)) + " with " +
                        std::to_string(count) + " items");
    }
    for (const std::shared_ptr<PageMenuEntry>& item : items) {
      if (item->kind_ == PageMenuKind::Menu) {
        return make_error("a menu cannot be an item of another menu; make it a submenu");
      }
      // A submenu inside itself would make every snapshot endless.
      if (is_within(container, *item)) {
        return make_error("the submenu \"" + item->id_ + "\" cannot be put inside itself");
      }
    }
    const std::size_t above = levels_to(container);
    for (const std::shared_ptr<PageMenuEntry>& item : items) {
      if (above + levels_from(*item) > kMaxMenuNesting) {
        return make_error("the submenu \"" + item->id_ + "\" would nest menus more than " +
                          std::to_string(kMaxMenuNesting) + " levels deep");
      }
    }
    auto at = container.children_.begin() + static_cast<std::ptrdiff_t>(position.value_or(count));
    container.children_.insert(at, items.begin(), items.end());
    for (const std::shared_ptr<PageMenuEntry>& item : items) {
      item->parents_.push_back(container.weak_from_this());
    }
    listeners = affected(container);
  }
  call(listeners);
  return {};
}

namespace {
void drop_parent(std::vector<std::weak_ptr<PageMenuEntry>>& parents, const PageMenuEntry& parent) {
  auto it = std::find_if(
      parents.begin(), parents.end(),
      [&](const std::weak_ptr<PageMenuEntry>& p) { return p.lock().get() == &parent; });
  if (it != parents.end()) parents.erase(it);
  std::erase_if(parents, [](const std::weak_ptr<PageMenuEntry>& p) { return p.expired(); });
}
}  // namespace

bool PageMenus::remove(PageMenuEntry& container, const PageMenuEntry& item) {
  Listeners listeners;
  std::shared_ptr<PageMenuEntry> removed;  // released after the lock
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(
        container.children_.begin(), container.children_.end(),
        [&](const std::shared_ptr<PageMenuEntry>& child) { return child.get() == &item; });
    if (it == container.children_.end()) return false;
    removed = std::move(*it);
    container.children_.erase(it);
    drop_parent(removed->parents_, container);
    listeners = affected(container);
  }
  call(listeners);
  return true;
}

std::shared_ptr<PageMenuEntry> PageMenus::remove_at(PageMenuEntry& container,
                                                    std::size_t position) {
  Listeners listeners;
  std::shared_ptr<PageMenuEntry> removed;
  {
    std::lock_guard lock(mutex_);
    if (position >= container.children_.size()) return nullptr;
    auto it = container.children_.begin() + static_cast<std::ptrdiff_t>(position);
    removed = std::move(*it);
    container.children_.erase(it);
    drop_parent(removed->parents_, container);
    listeners = affected(container);
  }
  call(listeners);
  return removed;
}

std::vector<std::shared_ptr<PageMenuEntry>> PageMenus::items(const PageMenuEntry& container) const {
  std::lock_guard lock(mutex_);
  return container.children_;
}

std::string PageMenus::text(const PageMenuEntry& entry) const {
  std::lock_guard lock(mutex_);
  return entry.state_.text;
}

bool PageMenus::enabled(const PageMenuEntry& entry) const {
  std::lock_guard lock(mutex_);
  return entry.state_.enabled;
}

bool PageMenus::checked(const PageMenuEntry& entry) const {
  std::lock_guard lock(mutex_);
  return entry.state_.checked;
}

template <class Change>
void PageMenus::change(PageMenuEntry& entry, Change&& apply) {
  Listeners listeners;
  {
    std::lock_guard lock(mutex_);
    apply(entry.state_);
    listeners = affected(entry);
  }
  call(listeners);
}

void PageMenus::set_text(PageMenuEntry& entry, std::string text) {
  change(entry, [&](PageMenuEntryOptions& state) { state.text = std::move(text); });
}
void PageMenus::set_enabled(PageMenuEntry& entry, bool enabled) {
  change(entry, [&](PageMenuEntryOptions& state) { state.enabled = enabled; });
}
void PageMenus::set_accelerator(PageMenuEntry& entry, std::optional<std::string> accelerator) {
  change(entry, [&](PageMenuEntryOptions& state) { state.accelerator = std::move(accelerator); });
}
void PageMenus::set_checked(PageMenuEntry& entry, bool checked) {
  change(entry, [&](PageMenuEntryOptions& state) { state.checked = checked; });
}
void PageMenus::set_icon(PageMenuEntry& entry, std::shared_ptr<const MenuIcon> icon) {
  change(entry, [&](PageMenuEntryOptions& state) { state.icon = std::move(icon); });
}

PageMenus::Listeners PageMenus::affected(const PageMenuEntry& entry) const {
  Listeners listeners;
  std::unordered_set<const PageMenuEntry*> seen;
  std::vector<const PageMenuEntry*> pending{&entry};
  while (!pending.empty()) {
    const PageMenuEntry* next = pending.back();
    pending.pop_back();
    // A menu reached along two paths (an item in two of its submenus) is told once.
    if (!seen.insert(next).second) continue;
    for (const auto& [number, listener] : next->listeners_) listeners.push_back(listener);
    for (const std::weak_ptr<PageMenuEntry>& weak : next->parents_) {
      if (std::shared_ptr<PageMenuEntry> parent = weak.lock()) pending.push_back(parent.get());
    }
  }
  return listeners;
}

void PageMenus::call(const Listeners& listeners) {
  for (const auto& listener : listeners) (*listener)();
}

std::vector<MenuEntry> PageMenus::snapshot_items(const PageMenuEntry& container) const {
  std::vector<MenuEntry> entries;
  entries.reserve(container.children_.size());
  for (const std::shared_ptr<PageMenuEntry>& child : container.children_) {
    const PageMenuEntryOptions& state = child->state_;
    switch (child->kind_) {
      case PageMenuKind::Menu:  // never a child: insert refuses it
        break;
      case PageMenuKind::Submenu:
        entries.emplace_back(
            Submenu::with_items(state.text, state.enabled, snapshot_items(*child)));
        break;
      case PageMenuKind::Predefined:
        if (state.predefined.separator) {
          entries.emplace_back(Separator{});
        } else if (state.predefined.action) {
          MenuItem item =
              MenuItem::predefined(*state.predefined.action, state.text, state.accelerator);
          item.id = child->id_;
          item.enabled = state.enabled;
          item.from_page = true;
          entries.emplace_back(std::move(item));
        }
        break;
      case PageMenuKind::Item:
      case PageMenuKind::Check:
      case PageMenuKind::Icon: {
        MenuItem item = MenuItem::with_id(child->id_, state.text, state.enabled, state.accelerator);
        if (child->kind_ == PageMenuKind::Check) item.checked = state.checked;
        if (child->kind_ == PageMenuKind::Icon) item.icon = state.icon;
        item.from_page = true;
        entries.emplace_back(std::move(item));
        break;
      }
    }
  }
  return entries;
}

Menu PageMenus::snapshot(const PageMenuEntry& container) const {
  std::lock_guard lock(mutex_);
  return Menu(snapshot_items(container));
}

std::uint64_t PageMenus::add_listener(PageMenuEntry& container,
                                      PageMenuSource::ChangeListener listener) {
  std::lock_guard lock(mutex_);
  const std::uint64_t number = next_listener_++;
  container.listeners_.emplace(
      number, std::make_shared<PageMenuSource::ChangeListener>(std::move(listener)));
  return number;
}

void PageMenus::remove_listener(PageMenuEntry& container, std::uint64_t number) {
  std::shared_ptr<PageMenuSource::ChangeListener> removed;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = container.listeners_.find(number);
  if (it == container.listeners_.end()) return;
  removed = std::move(it->second);
  container.listeners_.erase(it);
}

void PageMenus::activate(const std::string& id) {
  Listeners listeners;
  std::shared_ptr<WindowImpl> owner;
  std::optional<std::int64_t> handler;
  {
    std::lock_guard lock(mutex_);
    auto found = by_id_.find(id);
    if (found == by_id_.end()) return;
    std::shared_ptr<PageMenuEntry> entry = found->second.lock();
    if (!entry) return;
    if (entry->kind_ == PageMenuKind::Check) {
      entry->state_.checked = !entry->state_.checked;
      listeners = affected(*entry);
    }
    owner = entry->state_.owner.lock();
    handler = entry->state_.handler;
  }
  call(listeners);
  // A page that has gone (its window closed, or it navigated and its callbacks with it) misses.
  if (!owner || !owner->is_open() || !handler) return;
  run_page_callback(Window(owner), *handler, id);
}

}  // namespace shell::detail
