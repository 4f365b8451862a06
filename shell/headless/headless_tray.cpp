// Tray icons on the headless desktop: what each was last told, and the user's clicks fed in.
#include <algorithm>

#include "detail/handles.hpp"
#include "headless_backend.hpp"

namespace shell::headless {

HeadlessTrayIcon::HeadlessTrayIcon(HeadlessBackend& backend, const detail::TrayIconView& shown,
                                   detail::TrayIconEvents tray_events)
    : view(shown), events(std::move(tray_events)), backend_(backend) {
  std::lock_guard lock(backend_.mutex);
  backend_.tray_icons.push_back(this);
}

HeadlessTrayIcon::~HeadlessTrayIcon() {
  std::lock_guard lock(backend_.mutex);
  std::erase(backend_.tray_icons, this);
}

void HeadlessTrayIcon::update(const detail::TrayIconView& shown) {
  std::lock_guard lock(backend_.mutex);
  view = shown;
}

void HeadlessTrayIcon::popup_menu(PhysicalPosition) {
  std::lock_guard lock(backend_.mutex);
  ++menu_popups;
}

Result<std::unique_ptr<detail::TrayIconPeer>> HeadlessBackend::create_tray_icon(
    detail::AppState&, const detail::TrayIconView& view, detail::TrayIconEvents events) {
  {
    std::lock_guard lock(mutex);
    if (system_calls_fail) return make_error("the session bus is not reachable");
  }
  return std::unique_ptr<detail::TrayIconPeer>(
      std::make_unique<HeadlessTrayIcon>(*this, view, std::move(events)));
}

namespace {

HeadlessBackend& backend_of(const AppHandle& app) {
  return static_cast<HeadlessBackend&>(detail::state_of(app)->backend());
}

// Under the backend's mutex.
HeadlessTrayIcon* find(HeadlessBackend& backend, std::string_view id) {
  auto it = std::find_if(backend.tray_icons.begin(), backend.tray_icons.end(),
                         [&](const HeadlessTrayIcon* icon) { return icon->view.id == id; });
  return it == backend.tray_icons.end() ? nullptr : *it;
}

}  // namespace

std::vector<ShownTrayIcon> tray_icons(const AppHandle& app) {
  HeadlessBackend& backend = backend_of(app);
  std::lock_guard lock(backend.mutex);
  std::vector<ShownTrayIcon> shown;
  for (const HeadlessTrayIcon* icon : backend.tray_icons) {
    const detail::TrayIconView& view = icon->view;
    std::optional<PhysicalSize> size;
    if (view.icon) size = PhysicalSize{view.icon->image().width, view.icon->image().height};
    shown.push_back({view.id, size, view.icon_as_template, view.tooltip, view.title, view.visible,
                     view.menu, view.menu_on_left_click, icon->menu_popups});
  }
  return shown;
}

// The icon's events are called without the backend's mutex: they come back to update the icon.
bool tray_click(const AppHandle& app, std::string_view id, TrayAction action,
                PhysicalPosition position) {
  HeadlessBackend& backend = backend_of(app);
  HeadlessTrayIcon* icon = nullptr;
  {
    std::lock_guard lock(backend.mutex);
    icon = find(backend, id);
  }
  if (!icon) return false;
  constexpr detail::TrayClick kClicks[] = {detail::TrayClick::Primary, detail::TrayClick::Secondary,
                                           detail::TrayClick::Context};
  icon->events.activated({kClicks[static_cast<int>(action)], position});
  return true;
}

bool tray_choose(const AppHandle& app, std::string_view id, std::string_view item_id) {
  HeadlessBackend& backend = backend_of(app);
  HeadlessTrayIcon* icon = nullptr;
  std::optional<MenuItem> item;
  {
    std::lock_guard lock(backend.mutex);
    icon = find(backend, id);
    if (icon && icon->view.menu) {
      if (const MenuItem* found = icon->view.menu->find(item_id); found && found->enabled) {
        item = *found;
      }
    }
  }
  if (!item) return false;
  icon->events.menu_item_chosen(*item);
  return true;
}

}  // namespace shell::headless
