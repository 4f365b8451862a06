// The menu layer: a menu model that the backend shows as the menu bar of every window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/result.hpp"

namespace shell {

class AppHandle;

// Items with a system meaning: the backend carries them out itself and no menu event is raised.
enum class PredefinedAction {
  About,
  Hide,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Fullscreen,
  Minimize,
  Maximize,
};

// An item's picture: 8-bit RGBA, rows top to bottom, no padding.
struct MenuIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  // Written "CmdOrCtrl+Shift+H"; CmdOrCtrl is Ctrl here.
  std::optional<std::string> accelerator;
  std::optional<PredefinedAction> action;
  // Set for a check item: whether its mark shows. Activating it flips the mark.
  std::optional<bool> checked;
  // Shared, not copied: a menu is snapshotted on every change, its pictures rarely change.
  std::shared_ptr<const MenuIcon> icon;
  // Set on the items of a menu that a page built. Pages choose their items' ids freely, so an
  // activation is told apart by whose item it is, never by its id: a page's item calls back only
  // its page, and the program's items reach only the program's menu-event handlers.
  bool from_page = false;

  static MenuItem with_id(std::string id, std::string label, bool enabled,
                          std::optional<std::string> accelerator);
  static MenuItem predefined(PredefinedAction action, std::string label,
                             std::optional<std::string> accelerator = std::nullopt);
};

struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};

struct Submenu;
using MenuEntry = std::variant<MenuItem, Separator, Submenu>;

struct Submenu {
  std::string label;
  bool enabled = true;
  std::vector<MenuEntry> items;

  static Submenu with_items(std::string label, bool enabled, std::vector<MenuEntry> items);
};

class Menu {
 public:
  Menu() = default;
  explicit Menu(std::vector<MenuEntry> items) : items_(std::move(items)) {}

  // The shell's default application menu: the application menu titled with the product name,
  // File, Edit, View, Window and Help.
  static Result<Menu> default_menu(const AppHandle& app);

  const std::vector<MenuEntry>& items() const { return items_; }
  Status append(MenuEntry entry);
  // Inserts before the entry now at `position`; position == items().size() appends.
  Status insert(MenuEntry entry, std::size_t position);

  // Finds an item with the given id anywhere in the tree.
  const MenuItem* find(std::string_view id) const;

 private:
  std::vector<MenuEntry> items_;
};

// The event of an item of the program's own menu, delivered to every menu-event handler.
struct MenuEvent {
  std::string id;
};

// Turns "CmdOrCtrl+Shift+H" into modifiers and a key name; nullopt when it can't be read.
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::string key;  // one character ("H", "[") or a key name ("F11", "Escape")
};
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace shell
