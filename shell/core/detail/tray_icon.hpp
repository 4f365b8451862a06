// Icons in the desktop's notification area (the tray) that pages make and hold by id. The
// TrayIcon resource keeps what the page set; the backend's TrayIconPeer puts it on the desktop and
// reports back what the user did with it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "detail/image_resource.hpp"
#include "detail/page_menu.hpp"
#include "detail/resource_table.hpp"
#include "shell/callback.hpp"
#include "shell/menu.hpp"
#include "shell/window.hpp"

namespace shell::detail {

class AppState;

// Everything the desktop shows of one icon, complete each time it is handed over.
struct TrayIconView {
  std::string id;
  std::shared_ptr<const ImageResource> icon;
  // A template image is one the system recolours to suit the menu bar; only macOS does that, so
  // elsewhere the flag is kept for the page and the icon is shown as it is.
  bool icon_as_template = false;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  bool visible = true;
  // A snapshot of the page's menu, taken again whenever the page changes it.
  std::optional<Menu> menu;
  // The primary click opens the menu (when there is one) instead of being reported to the page.
  bool menu_on_left_click = true;

  bool primary_click_shows_menu() const { return menu_on_left_click && menu.has_value(); }
};

// What the user asked of an icon, as far as the desktop tells: the primary action (a left click),
// the secondary one (a middle click), or its context menu (a right click).
enum class TrayClick { Primary, Secondary, Context };

struct TrayActivation {
  TrayClick click = TrayClick::Primary;
  PhysicalPosition position;  // on the whole desktop, in physical pixels
};

// What the backend's icon reports, on the main thread.
struct TrayIconEvents {
  Callback<void(const TrayActivation&)> activated;
  // An item of the icon's menu was chosen.
  Callback<void(const MenuItem&)> menu_item_chosen;
};

// The backend's side of one icon: on the desktop from its creation until it is destroyed.
class TrayIconPeer {
 public:
  virtual ~TrayIconPeer() = default;
  virtual void update(const TrayIconView& view) = 0;
  // Opens the icon's menu at `position` (for desktops that ask the icon to do it).
  virtual void popup_menu(PhysicalPosition position) = 0;
};

class TrayIcon final : public Resource, public std::enable_shared_from_this<TrayIcon> {
 public:
  // Puts the icon on the desktop; `handler` is the callback number, in the document `document`
  // of `owner`'s page, that hears the icon's events (none: nobody hears them).
  static Result<std::shared_ptr<TrayIcon>> create(AppState& app, TrayIconView view,
                                                  std::shared_ptr<PageMenuSource> menu,
                                                  std::optional<std::string> temp_dir_path,
                                                  Window owner, DocumentId document,
                                                  std::optional<std::int64_t> handler);
  TrayIcon(AppState& app, TrayIconView view, Window owner, DocumentId document,
           std::optional<std::int64_t> handler, std::optional<std::string> temp_dir_path);
  ~TrayIcon() override;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }

  void set_icon(std::shared_ptr<const ImageResource> icon);
  void set_icon_and_template(std::shared_ptr<const ImageResource> icon, bool as_template);
  void set_icon_as_template(bool as_template);
  void set_menu(std::shared_ptr<PageMenuSource> menu);
  void set_tooltip(std::optional<std::string> tooltip);
  void set_title(std::optional<std::string> title);
  void set_visible(bool visible);
  void set_menu_on_left_click(bool value);
  // Kept for the page: icons reach the desktop as pixels over the bus, so no file is written and
  // the folder is never used here.
  void set_temp_dir_path(std::optional<std::string> path);
  std::optional<std::string> temp_dir_path() const;

 private:
  template <class Edit>
  void change(Edit&& edit);
  void on_menu_changed(const std::shared_ptr<PageMenuSource>& source);
  void on_activated(const TrayActivation& activation);
  void on_menu_item(const MenuItem& item);
  void report(std::string_view button, PhysicalPosition position) const;

  AppState& app_;
  const std::string id_;
  const Window owner_;
  const DocumentId document_;
  const std::optional<std::int64_t> handler_;

  // Guards what follows, which page calls and the desktop both reach. The menu source is never
  // called with it held: the source may hold a lock of its own while it tells its listeners.
  mutable std::mutex mutex_;
  TrayIconView view_;
  std::optional<std::string> temp_dir_path_;
  std::unique_ptr<TrayIconPeer> peer_;
  // The page's menu and the number of the listener that keeps the snapshot current.
  std::shared_ptr<PageMenuSource> menu_;
  std::uint64_t menu_listener_ = 0;
};

}  // namespace shell::detail
