#include "detail/tray_icon.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"

namespace shell::detail {

Result<std::shared_ptr<TrayIcon>> TrayIcon::create(AppState& app, TrayIconView view,
                                                   std::shared_ptr<PageMenuSource> menu,
                                                   std::optional<std::string> temp_dir_path,
                                                   Window owner, DocumentId document,
                                                   std::optional<std::int64_t> handler) {
  auto icon = std::make_shared<TrayIcon>(app, std::move(view), std::move(owner), document, handler,
                                         std::move(temp_dir_path));
  // The desktop's reports reach the icon only while it exists: they hold it weakly.
  std::weak_ptr<TrayIcon> weak = icon;
  TrayIconEvents events{[weak](const TrayActivation& activation) {
                          if (auto self = weak.lock()) self->on_activated(activation);
                        },
                        [weak](const MenuItem& item) {
                          if (auto self = weak.lock()) self->on_menu_item(item);
                        }};
  if (menu) {
    icon->menu_ = menu;
    icon->menu_listener_ =
        menu->add_change_listener([weak, source = std::weak_ptr<PageMenuSource>(menu)] {
          auto self = weak.lock();
          auto changed = source.lock();
          if (self && changed) self->on_menu_changed(changed);
        });
    icon->view_.menu = menu->snapshot();
  }
  Result<std::unique_ptr<TrayIconPeer>> peer =
      app.backend().create_tray_icon(app, icon->view_, std::move(events));
  if (!peer) return peer.error();
  icon->peer_ = std::move(peer.value());
  return icon;
}

TrayIcon::TrayIcon(AppState& app, TrayIconView view, Window owner, DocumentId document,
                   std::optional<std::int64_t> handler, std::optional<std::string> temp_dir_path)
    : app_(app),
      id_(view.id),
      owner_(std::move(owner)),
      document_(document),
      handler_(handler),
      view_(std::move(view)),
      temp_dir_path_(std::move(temp_dir_path)) {}

TrayIcon::~TrayIcon() {
  // The peer goes first, so that the desktop stops showing the icon before its menu is let go.
  peer_.reset();
  if (menu_) menu_->remove_change_listener(menu_listener_);
}

template <class Edit>
void TrayIcon::change(Edit&& edit) {
  std::lock_guard lock(mutex_);
  edit(view_);
  if (peer_) peer_->update(view_);
}

void TrayIcon::set_icon(std::shared_ptr<const ImageResource> icon) {
  change([&](TrayIconView& view) { view.icon = std::move(icon); });
}

void TrayIcon::set_icon_and_template(std::shared_ptr<const ImageResource> icon, bool as_template) {
  change([&](TrayIconView& view) {
    view.icon = std::move(icon);
    view.icon_as_template = as_template;
  });
}

void TrayIcon::set_icon_as_template(bool as_template) {
  change([&](TrayIconView& view) { view.icon_as_template = as_template; });
}

void TrayIcon::set_tooltip(std::optional<std::string> tooltip) {
  change([&](TrayIconView& view) { view.tooltip = std::move(tooltip); });
}

void TrayIcon::set_title(std::optional<std::string> title) {
  change([&](TrayIconView& view) { view.title = std::move(title); });
}

void TrayIcon::set_visible(bool visible) {
  change([&](TrayIconView& view) { view.visible = visible; });
}

void TrayIcon::set_menu_on_left_click(bool value) {
  change([&](TrayIconView& view) { view.menu_on_left_click = value; });
}

void TrayIcon::set_temp_dir_path(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  temp_dir_path_ = std::move(path);
}

std::optional<std::string> TrayIcon::temp_dir_path() const {
  std::lock_guard lock(mutex_);
  return temp_dir_path_;
}

void TrayIcon::set_menu(std::shared_ptr<PageMenuSource> menu) {
  // The new source is watched and read before the icon switches to it, the old one let go after:
  // neither is called with mutex_ held.
  std::uint64_t listener = 0;
  std::optional<Menu> snapshot;
  if (menu) {
    listener = menu->add_change_listener(
        [weak = weak_from_this(), source = std::weak_ptr<PageMenuSource>(menu)] {
          auto self = weak.lock();
          auto changed = source.lock();
          if (self && changed) self->on_menu_changed(changed);
        });
    snapshot = menu->snapshot();
  }
  std::shared_ptr<PageMenuSource> old_menu;
  std::uint64_t old_listener = 0;
  {
    std::lock_guard lock(mutex_);
    old_menu = std::exchange(menu_, std::move(menu));
    old_listener = std::exchange(menu_listener_, listener);
    view_.menu = std::move(snapshot);
    if (peer_) peer_->update(view_);
  }
  if (old_menu) old_menu->remove_change_listener(old_listener);
}

void TrayIcon::on_menu_changed(const std::shared_ptr<PageMenuSource>& source) {
  Menu snapshot = source->snapshot();
  std::lock_guard lock(mutex_);
  // A change of a menu the icon has just given up is not its business any more.
  if (menu_ != source) return;
  view_.menu = std::move(snapshot);
  if (peer_) peer_->update(view_);
}

void TrayIcon::on_activated(const TrayActivation& activation) {
  bool show_menu = false;
  {
    std::lock_guard lock(mutex_);
    show_menu = activation.click == TrayClick::Context ||
                (activation.click == TrayClick::Primary && view_.primary_click_shows_menu());
    show_menu = show_menu && view_.menu.has_value();
    if (show_menu && peer_) peer_->popup_menu(activation.position);
  }
  switch (activation.click) {
    case TrayClick::Primary:
      // With the menu opening on the primary click, that click belongs to the menu.
      if (!show_menu) report("Left", activation.position);
      break;
    case TrayClick::Secondary:
      report("Middle", activation.position);
      break;
    case TrayClick::Context:
      report("Right", activation.position);
      break;
  }
}

void TrayIcon::on_menu_item(const MenuItem& item) {
  if (!item.action) {
    app_.on_menu_item(item);
    return;
  }
  // A tray menu belongs to no window, so of the system items only quitting means anything here.
  if (*item.action == PredefinedAction::Quit) app_.request_exit(0);
}

void TrayIcon::report(std::string_view button, PhysicalPosition position) const {
  if (!handler_ || !owner_.is_open()) return;
  const nlohmann::json point = {{"x", position.x}, {"y", position.y}};
  // The desktop tells where the pointer was, not where the icon is: the rect is that point.
  const nlohmann::json event = {
      {"type", "Click"},   {"id", id_},
      {"button", button},  {"buttonState", "Up"},
      {"position", point}, {"rect", {{"position", point}, {"size", {{"width", 0}, {"height", 0}}}}},
  };
  // Heard by the document that made the icon, and by no page that came after it; the icon stays
  // on the desktop until it is removed.
  call_page_callback({owner_, document_, *handler_}, event, nullptr);
}

}  // namespace shell::detail
