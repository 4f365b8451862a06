#include "shell/menu.hpp"

#include "shell/app.hpp"

namespace shell {

MenuItem MenuItem::with_id(std::string id, std::string label, bool enabled,
                           std::optional<std::string> accelerator) {
  MenuItem item;
  item.id = std::move(id);
  item.label = std::move(label);
  item.enabled = enabled;
  item.accelerator = std::move(accelerator);
  return item;
}

MenuItem MenuItem::predefined(PredefinedAction action, std::string label,
                              std::optional<std::string> accelerator) {
  MenuItem item;
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  item.action = action;
  return item;
}

Submenu Submenu::with_items(std::string label, bool enabled, std::vector<MenuEntry> items) {
  return Submenu{std::move(label), enabled, std::move(items)};
}

Status Menu::append(MenuEntry entry) {
  items_.push_back(std::move(entry));
  return {};
}

Status Menu::insert(MenuEntry entry, std::size_t position) {
  if (position > items_.size()) {
    return make_error("cannot insert a menu item at position " + std::to_string(position) +
                      " of a menu with " + std::to_string(items_.size()) + " items");
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
  return {};
}

namespace {
const MenuItem* find_in(const std::vector<MenuEntry>& entries, std::string_view id) {
  for (const MenuEntry& entry : entries) {
    if (const auto* item = std::get_if<MenuItem>(&entry); item && item->id == id) return item;
    if (const auto* submenu = std::get_if<Submenu>(&entry)) {
      if (const MenuItem* found = find_in(submenu->items, id)) return found;
    }
  }
  return nullptr;
}
}  // namespace

const MenuItem* Menu::find(std::string_view id) const {
  if (id.empty()) return nullptr;
  return find_in(items_, id);
}

Result<Menu> Menu::default_menu(const AppHandle& app) {
  // The Linux counterpart of the standard application menu. Services and Hide Others have no
  // meaning here and are left out.
  const std::string& product = app.context().package_info.name;
  using A = PredefinedAction;
  auto item = MenuItem::predefined;
  std::vector<MenuEntry> menus;
  menus.emplace_back(Submenu::with_items(
      product, true,
      {item(A::About, "About " + product, std::nullopt), Separator{},
       item(A::Hide, "Hide " + product, "CmdOrCtrl+H"), Separator{},
       item(A::Quit, "Quit " + product, "CmdOrCtrl+Q")}));
  menus.emplace_back(
      Submenu::with_items("File", true, {item(A::CloseWindow, "Close Window", "CmdOrCtrl+W")}));
  menus.emplace_back(Submenu::with_items(
      "Edit", true,
      {item(A::Undo, "Undo", "CmdOrCtrl+Z"), item(A::Redo, "Redo", "CmdOrCtrl+Shift+Z"),
       Separator{}, item(A::Cut, "Cut", "CmdOrCtrl+X"), item(A::Copy, "Copy", "CmdOrCtrl+C"),
       item(A::Paste, "Paste", "CmdOrCtrl+V"), item(A::SelectAll, "Select All", "CmdOrCtrl+A")}));
  menus.emplace_back(
      Submenu::with_items("View", true, {item(A::Fullscreen, "Toggle Full Screen", "F11")}));
  // Close Window is in File as well, which carries its shortcut.
  menus.emplace_back(Submenu::with_items(
      "Window", true,
      {item(A::Minimize, "Minimize", "CmdOrCtrl+M"), item(A::Maximize, "Zoom", std::nullopt),
       Separator{}, item(A::CloseWindow, "Close Window", std::nullopt)}));
  menus.emplace_back(Submenu::with_items("Help", true, {}));
  return Menu(std::move(menus));
}

}  // namespace shell
