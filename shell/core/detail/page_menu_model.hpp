// The menus and menu items that pages build and hold by id. An item may sit in several menus at
// once (and a submenu in several parents): it is one object, so a change to it shows everywhere,
// and every menu that holds it, however deep, tells its listeners.
//
// All entries of an application share one lock, held by PageMenus: a change and the snapshot of a
// whole tree never see each other half done, and nothing needs a lock order between menus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detail/page_menu.hpp"
#include "detail/resource_table.hpp"
#include "shell/menu.hpp"
#include "shell/result.hpp"

namespace shell::detail {

class WindowImpl;
class PageMenus;

enum class PageMenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

// As pages write them: "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view kind_name(PageMenuKind kind);
std::optional<PageMenuKind> kind_named(std::string_view name);
// "menu", "check menu item", ... for messages.
std::string_view kind_description(PageMenuKind kind);
inline bool is_container(PageMenuKind kind) {
  return kind == PageMenuKind::Menu || kind == PageMenuKind::Submenu;
}

// An item with a system meaning, by the name a page gives it ("Copy", "Separator", ...).
struct PredefinedItem {
  std::optional<PredefinedAction> action;
  bool separator = false;  // neither: an item this platform has no use for, shown as nothing
  std::string label;
  std::optional<std::string> accelerator;
};
// nullopt for a name that is not one; `product` names the About, Hide and Quit items.
std::optional<PredefinedItem> predefined_named(std::string_view name, std::string_view product);

// What a new entry starts with; each kind reads the fields that mean something to it.
struct PageMenuEntryOptions {
  std::optional<std::string> id;  // generated when not given
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
  bool checked = false;
  std::shared_ptr<const MenuIcon> icon;
  PredefinedItem predefined;
  // Whose handler an activation calls: a callback number of the page in this window.
  std::weak_ptr<WindowImpl> owner;
  std::optional<std::int64_t> handler;
};

class PageMenuEntry : public std::enable_shared_from_this<PageMenuEntry> {
 public:
  PageMenuEntry(std::shared_ptr<PageMenus> menus, PageMenuKind kind, std::string id,
                PageMenuEntryOptions options);
  virtual ~PageMenuEntry() = default;
  PageMenuEntry(const PageMenuEntry&) = delete;
  PageMenuEntry& operator=(const PageMenuEntry&) = delete;

  PageMenuKind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  // This entry as the resource table holds it: menus as PageMenuSources, items as plain resources.
  virtual std::shared_ptr<Resource> as_resource() = 0;

 protected:
  PageMenus& menus() const { return *menus_; }

 private:
  friend class PageMenus;

  const std::shared_ptr<PageMenus> menus_;
  const PageMenuKind kind_;
  const std::string id_;
  // Guarded by the PageMenus lock.
  PageMenuEntryOptions state_;
  std::vector<std::shared_ptr<PageMenuEntry>> children_;
  // The menus this entry sits in, once per place; they hold the entry, not the other way round.
  std::vector<std::weak_ptr<PageMenuEntry>> parents_;
  std::map<std::uint64_t, std::shared_ptr<PageMenuSource::ChangeListener>> listeners_;
  ResourceId rid_ = 0;
};

class PageMenuItemEntry final : public Resource, public PageMenuEntry {
 public:
  using PageMenuEntry::PageMenuEntry;
  std::shared_ptr<Resource> as_resource() override;
};

class PageMenuContainer final : public PageMenuSource, public PageMenuEntry {
 public:
  using PageMenuEntry::PageMenuEntry;
  std::shared_ptr<Resource> as_resource() override;

  Menu snapshot() const override;
  std::uint64_t add_change_listener(ChangeListener listener) override;
  void remove_change_listener(std::uint64_t number) override;
};

// The most menus a page can nest one in another, counting the outermost: no real menu comes near
// it, and every walk through a menu tree (its snapshot, the menu bar built from it, the menu
// exported to a panel) can then follow the tree without running out of stack.
inline constexpr std::size_t kMaxMenuNesting = 64;

// The page menus of one application.
class PageMenus : public std::enable_shared_from_this<PageMenus> {
 public:
  // Fails when the id is already taken by a live entry: activation finds items by id alone.
  Result<std::shared_ptr<PageMenuEntry>> create(PageMenuKind kind, PageMenuEntryOptions options);
  // The entry's id in `table`; an entry the page closed but a menu still holds is added again
  // under a new id, since pages reach what get_items lists.
  ResourceId resource_id(ResourceTable& table, PageMenuEntry& entry);
  // The entry that the table holds under `rid`, when it is a page menu entry.
  static std::shared_ptr<PageMenuEntry> entry_of(const ResourceTable& table, ResourceId rid);

  // nullopt appends. Nothing is inserted when any item cannot go there: a menu, a submenu into
  // itself, or one that would nest menus deeper than kMaxMenuNesting.
  Status insert(PageMenuEntry& container, std::optional<std::size_t> position,
                const std::vector<std::shared_ptr<PageMenuEntry>>& items);
  // The first place of `item` in the container; false when it is not there.
  bool remove(PageMenuEntry& container, const PageMenuEntry& item);
  // nullptr when there is no item at `position`.
  std::shared_ptr<PageMenuEntry> remove_at(PageMenuEntry& container, std::size_t position);
  std::vector<std::shared_ptr<PageMenuEntry>> items(const PageMenuEntry& container) const;

  std::string text(const PageMenuEntry& entry) const;
  void set_text(PageMenuEntry& entry, std::string text);
  bool enabled(const PageMenuEntry& entry) const;
  void set_enabled(PageMenuEntry& entry, bool enabled);
  void set_accelerator(PageMenuEntry& entry, std::optional<std::string> accelerator);
  bool checked(const PageMenuEntry& entry) const;
  void set_checked(PageMenuEntry& entry, bool checked);
  void set_icon(PageMenuEntry& entry, std::shared_ptr<const MenuIcon> icon);

  Menu snapshot(const PageMenuEntry& container) const;
  std::uint64_t add_listener(PageMenuEntry& container, PageMenuSource::ChangeListener listener);
  void remove_listener(PageMenuEntry& container, std::uint64_t number);

  // The user activated the item with this id, in whatever shows it. A check item flips its mark
  // first; then the page that made the item has its handler called with the id. An id of no page
  // item, or of an item whose page is gone, does nothing.
  void activate(const std::string& id);

 private:
  using Listeners = std::vector<std::shared_ptr<PageMenuSource::ChangeListener>>;
  // The listeners of the entry and of every menu above it; called once the lock is released.
  Listeners affected(const PageMenuEntry& entry) const;
  static void call(const Listeners& listeners);
  // Applies `apply` to the entry's state under the lock, then tells whoever shows the entry.
  template <class Change>
  void change(PageMenuEntry& entry, Change&& apply);
  std::vector<MenuEntry> snapshot_items(const PageMenuEntry& container) const;
  bool is_within(const PageMenuEntry& entry, const PageMenuEntry& ancestor) const;
  // Menus in the longest chain from an outermost one down to `container`, itself included.
  std::size_t levels_to(const PageMenuEntry& container) const;
  // Menus in the longest chain from `entry` down, itself included; 0 for an item.
  std::size_t levels_from(const PageMenuEntry& entry) const;
  std::optional<std::string> take_id(std::optional<std::string> wanted);

  mutable std::mutex mutex_;
  std::map<std::string, std::weak_ptr<PageMenuEntry>, std::less<>> by_id_;
  std::uint64_t next_id_ = 1;
  std::uint64_t next_listener_ = 1;
};

}  // namespace shell::detail
