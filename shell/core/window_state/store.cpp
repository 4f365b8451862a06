// Restoring windows from the table and keeping the table current while they live.

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "shell/window_state.hpp"

namespace shell::window_state {
namespace {

// Left and top edges belong to the monitor, right and bottom edges do not. 64-bit sums, since
// x + width can pass the range of either operand.
bool on_monitor(std::int64_t x, std::int64_t y, const MonitorRect& m) {
  return x >= m.x && x < std::int64_t{m.x} + m.width && y >= m.y &&
         y < std::int64_t{m.y} + m.height;
}

// At least one corner of the saved rectangle lies on some monitor. A rectangle that covers a
// monitor with every corner outside it does not count.
bool any_corner_on_monitors(const WindowRecord& r, const std::vector<MonitorRect>& monitors) {
  const std::int64_t left = r.x, top = r.y;
  const std::int64_t right = left + r.width, bottom = top + r.height;
  const std::int64_t corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  for (const MonitorRect& monitor : monitors) {
    for (const auto& corner : corners) {
      if (on_monitor(corner[0], corner[1], monitor)) return true;
    }
  }
  return false;
}

// Sets the restore flag for the lifetime of a restore.
class RestoringFlag {
 public:
  explicit RestoringFlag(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
  RestoringFlag(const RestoringFlag&) = delete;
  RestoringFlag& operator=(const RestoringFlag&) = delete;
  ~RestoringFlag() { flag_.store(false); }

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

Store::Store(Table initial, std::uint32_t kinds) : kinds_(kinds), table_(std::move(initial)) {}

WindowRecord Store::asked_part(WindowRecord record) const {
  const WindowRecord none;
  if (!asked(kSize)) record.width = none.width, record.height = none.height;
  if (!asked(kPosition)) {
    record.x = none.x, record.y = none.y, record.prev_x = none.prev_x, record.prev_y = none.prev_y;
  }
  if (!asked(kMaximized)) record.maximized = none.maximized;
  if (!asked(kVisible)) record.visible = none.visible;
  if (!asked(kDecorations)) record.decorated = none.decorated;
  if (!asked(kFullscreen)) record.fullscreen = none.fullscreen;
  return record;
}

void Store::restore(const std::string& label, WindowOps& window) {
  std::lock_guard restoring(restore_mutex_);
  RestoringFlag flag(restoring_);

  std::optional<WindowRecord> saved;
  {
    std::lock_guard lock(table_mutex_);
    if (auto it = table_.find(label);
        it != table_.end() && !asked_part(it->second).is_default()) {
      saved = it->second;
    }
  }
  if (saved) {
    apply_saved(*saved, window);
  } else {
    record_current(label, window);
  }

  // Whatever happened above, later updates of this window need a record to land in.
  std::lock_guard lock(table_mutex_);
  table_.try_emplace(label);
}

void Store::apply_saved(const WindowRecord& saved, WindowOps& window) {
  // Any failing operation ends the restore; the window keeps whatever was applied so far.
  if (asked(kDecorations) && !window.set_decorations(saved.decorated)) return;
  const bool maximized = asked(kMaximized) && saved.maximized;
  if (asked(kPosition)) {
    auto monitors = window.available_monitors();
    if (!monitors) return;
    if (any_corner_on_monitors(saved, *monitors)) {
      // A maximized window is moved to where it stood before it was maximized, so that it
      // maximizes onto that monitor and un-maximizes back to its old place.
      const PhysicalPosition position = maximized ? PhysicalPosition{saved.prev_x, saved.prev_y}
                                                  : PhysicalPosition{saved.x, saved.y};
      if (!window.set_position(position)) return;
    }
  }
  if (asked(kSize) && !window.set_inner_size({saved.width, saved.height})) return;
  if (maximized && !window.maximize()) return;
  if (asked(kFullscreen) && !window.set_fullscreen(saved.fullscreen)) return;
  // Without saved visibility the window shows as it would without saved state.
  if (!asked(kVisible) || saved.visible) {
    if (!window.show()) return;
    (void)window.set_focus();
  }
}

void Store::record_current(const std::string& label, WindowOps& window) {
  // Only the asked kinds are read; the record's other members keep what they held.
  WindowRecord current;
  {
    std::lock_guard lock(table_mutex_);
    if (auto it = table_.find(label); it != table_.end()) current = it->second;
  }
  if (asked(kSize)) {
    auto size = window.inner_size();
    if (!size) return;
    current.width = size->width;
    current.height = size->height;
  }
  if (asked(kPosition)) {
    auto position = window.outer_position();
    if (!position) return;
    current.x = position->x;
    current.y = position->y;
  }
  if (asked(kMaximized)) {
    auto maximized = window.is_maximized();
    if (!maximized) return;
    current.maximized = *maximized;
  }
  if (asked(kVisible)) {
    auto visible = window.is_visible();
    if (!visible) return;
    current.visible = *visible;
  }
  if (asked(kDecorations)) {
    auto decorated = window.is_decorated();
    if (!decorated) return;
    current.decorated = *decorated;
  }
  if (asked(kFullscreen)) {
    auto fullscreen = window.is_fullscreen();
    if (!fullscreen) return;
    current.fullscreen = *fullscreen;
  }
  {
    std::lock_guard lock(table_mutex_);
    table_.insert_or_assign(label, current);
  }

  if (!window.show()) return;
  (void)window.set_focus();
}

void Store::on_resized(const std::string& label, WindowOps& window, PhysicalSize size) {
  if (!asked(kSize) || restoring_.load()) return;
  // When the state cannot be read, the size may be a minimized or maximized one: keep the old.
  auto minimized = window.is_minimized();
  if (!minimized || *minimized) return;
  auto maximized = window.is_maximized();
  if (!maximized) return;
  if (*maximized) {
    // Only a framed, resizable window counts as maximized here; others keep every new size.
    auto decorated = window.is_decorated();
    auto resizable = window.is_resizable();
    if (!decorated || !resizable) return;
    if (*decorated && *resizable) return;
  }
  std::lock_guard lock(table_mutex_);
  WindowRecord& record = table_[label];
  record.width = size.width;
  record.height = size.height;
}

void Store::on_moved(const std::string& label, WindowOps& window, PhysicalPosition position) {
  if (!asked(kPosition) || restoring_.load()) return;
  auto minimized = window.is_minimized();
  if (!minimized || *minimized) return;
  std::lock_guard lock(table_mutex_);
  WindowRecord& record = table_[label];
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position.x;
  record.y = position.y;
}

void Store::on_close_requested(const std::string& label, WindowOps& window) {
  (void)refresh(label, window);
}

bool Store::refresh(const std::string& label, WindowOps& window) {
  auto maximized = window.is_maximized();
  if (!maximized) return false;
  auto visible = window.is_visible();
  if (!visible) return false;
  auto decorated = window.is_decorated();
  if (!decorated) return false;
  auto fullscreen = window.is_fullscreen();
  if (!fullscreen) return false;

  // A maximized or minimized window's geometry is not the one to come back to.
  std::optional<PhysicalSize> size;
  std::optional<PhysicalPosition> position;
  if (!*maximized) {
    auto minimized = window.is_minimized();
    if (!minimized) return false;
    if (!*minimized) {
      auto inner = window.inner_size();
      if (!inner) return false;
      auto outer = window.outer_position();
      if (!outer) return false;
      if (inner->width > 0 && inner->height > 0) size = *inner;
      position = *outer;
    }
  }

  std::lock_guard lock(table_mutex_);
  WindowRecord& record = table_[label];
  if (asked(kMaximized)) record.maximized = *maximized;
  if (asked(kVisible)) record.visible = *visible;
  if (asked(kDecorations)) record.decorated = *decorated;
  if (asked(kFullscreen)) record.fullscreen = *fullscreen;
  if (size && asked(kSize)) {
    record.width = size->width;
    record.height = size->height;
  }
  if (position && asked(kPosition)) {
    record.x = position->x;
    record.y = position->y;
  }
  return true;
}

Result<Table> Store::refresh_all(const std::function<WindowOps*(const std::string&)>& live_window) {
  std::vector<std::string> labels;
  {
    std::lock_guard lock(table_mutex_);
    labels.reserve(table_.size());
    for (const auto& entry : table_) labels.push_back(entry.first);
  }
  for (const std::string& label : labels) {
    WindowOps* window = live_window(label);
    if (window == nullptr) continue;
    if (!refresh(label, *window)) {
      return make_error("cannot read the state of window \"" + label + "\"");
    }
  }
  return snapshot();
}

Table Store::snapshot() const {
  std::lock_guard lock(table_mutex_);
  return table_;
}

}  // namespace shell::window_state
