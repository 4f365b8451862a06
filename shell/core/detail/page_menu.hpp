// A menu that a page built and holds by id, as the places that show it (a window's menu bar, the
// application menu, a pop-up, a tray icon) see it. Showing always works from a snapshot: the page
// may change its menu at any time, and whoever shows it re-reads the snapshot when told.
#pragma once

#include <cstdint>

#include "detail/resource_table.hpp"
#include "shell/callback.hpp"
#include "shell/menu.hpp"

namespace shell::detail {

class PageMenuSource : public Resource {
 public:
  // The menu as it stands now. Items carry the ids that their activation reports: whoever shows
  // the menu passes an activated item to AppState::on_menu_item, which reaches the page.
  virtual Menu snapshot() const = 0;

  // `listener` runs on the main thread after every change to the menu or anything in it, until
  // it is removed with the number returned here.
  using ChangeListener = Callback<void()>;
  virtual std::uint64_t add_change_listener(ChangeListener listener) = 0;
  virtual void remove_change_listener(std::uint64_t number) = 0;
};

}  // namespace shell::detail
