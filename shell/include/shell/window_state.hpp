// Saved window geometry and state: the in-memory table keyed by window label, its file on disk,
// and the store that restores windows from it and keeps it current while they live.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/result.hpp"

namespace shell::window_state {

// Sizes and positions in physical (device) pixels: logical pixels times the display's scale.
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

// The area of one monitor on the desktop.
struct MonitorRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

// One window's saved state; the members stand in the order the file writes them.
struct WindowRecord {
  std::uint32_t width = 0;   // content area
  std::uint32_t height = 0;  // content area
  std::int32_t x = 0;        // frame
  std::int32_t y = 0;        // frame
  std::int32_t prev_x = 0;   // x before the last move: where a maximized window goes back to
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  // A record equal to the default one means "nothing saved for this window".
  bool is_default() const { return *this == WindowRecord{}; }
  friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

using Table = std::unordered_map<std::string, WindowRecord>;

// The kinds of state a store restores and saves, as bit flags (the values of the page API).
// Position covers "x", "y", "prev_x" and "prev_y"; size "width" and "height".
enum StateKind : std::uint32_t {
  kSize = 1,
  kPosition = 2,
  kMaximized = 4,
  kVisible = 8,
  kDecorations = 16,
  kFullscreen = 32,
  kAllKinds = 63,
};

// The file's text to a table; nullopt when the whole file must be ignored (not JSON, not an
// object of records, or a record with a member missing, repeated, mistyped or out of range).
// Members of other names are skipped. A label named twice keeps its last record.
std::optional<Table> parse(std::string_view file_text);

// The pretty-printed file text, labels sorted so that equal tables give equal files; "{}" when
// the table is empty.
std::string serialize(const Table& table);

// $XDG_STATE_HOME/<app_identifier>/.window-state.json, or ~/.local/state/... when XDG_STATE_HOME
// is unset, empty or relative. nullopt when no home folder can be found or the identifier cannot
// name a single folder.
std::optional<std::filesystem::path> file_path(std::string_view app_identifier);

// The largest window-state file read: about three times the 21.7 MB that 100,000 windows' records
// take (the most known to be in use), yet small enough to read and parse without a noticeable
// wait at start-up or a burst of memory.
inline constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// The table in the file; empty when the file is missing, unreadable or malformed. Only a regular
// file (or a link to one) of at most kMaxFileSize bytes is read, and opening it never blocks: a
// named pipe, a device or an oversized file in its place is refused with a line on standard error.
Table read_file(const std::filesystem::path& path);

// Removes temporary files that an earlier save left behind when it was cut short: only ours
// (named after `path`, in its folder, regular files of this user), and none of a process that
// still runs, which may be saving right now.
void remove_stale_temporaries(const std::filesystem::path& path);

// Writes the table, creating the folder with its parents. The text goes to a temporary file in
// the same folder that is synced and then renamed over the old file, so a crash or a full disk
// mid-write leaves either the old file or the new one, never a truncated one.
Status write_file(const std::filesystem::path& path, const Table& table);

// What the store needs of one window. The window shell adapts its real windows to it.
class WindowOps {
 public:
  virtual ~WindowOps() = default;

  virtual Result<PhysicalSize> inner_size() = 0;          // content area
  virtual Result<PhysicalPosition> outer_position() = 0;  // frame position
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_decorated() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<bool> is_resizable() = 0;
  virtual Result<std::vector<MonitorRect>> available_monitors() = 0;

  virtual Status set_decorations(bool decorated) = 0;
  virtual Status set_position(PhysicalPosition position) = 0;
  virtual Status set_inner_size(PhysicalSize size) = 0;
  virtual Status maximize() = 0;
  virtual Status set_fullscreen(bool fullscreen) = 0;
  virtual Status show() = 0;
  virtual Status set_focus() = 0;
};

// The table of every window's state while the application runs. Thread-safe. It never calls a
// window while holding its table lock, so a window that reports events synchronously from inside
// one of its operations cannot deadlock it.
class Store {
 public:
  // Only the state kinds in `kinds` are restored and saved; a record's other members keep what
  // they held.
  explicit Store(Table initial = {}, std::uint32_t kinds = kAllKinds);

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Right after the window is created: applies its saved state, or records its current state
  // when nothing is saved (nothing of the asked kinds). Either way the window is shown and
  // focused unless visibility is asked for and saved as hidden. A failing window operation ends the restore early; either way the
  // table holds a record for the label afterwards.
  void restore(const std::string& label, WindowOps& window);

  // Skipped while a restore is under way, and while the window is minimized or maximized.
  void on_resized(const std::string& label, WindowOps& window, PhysicalSize size);
  // Skipped while a restore is under way and while the window is minimized.
  void on_moved(const std::string& label, WindowOps& window, PhysicalPosition position);
  // Refreshes the record from the window.
  void on_close_requested(const std::string& label, WindowOps& window);

  // At exit: refreshes the record of every label whose window still exists (`live_window` gives
  // the window of a label, or nullptr), then returns the table to write. An error when a window's
  // state cannot be read: the save stops there and the old file stays.
  Result<Table> refresh_all(const std::function<WindowOps*(const std::string&)>& live_window);

  Table snapshot() const;

 private:
  // Reads the window's state into the label's record; false when a read failed.
  bool refresh(const std::string& label, WindowOps& window);
  void apply_saved(const WindowRecord& saved, WindowOps& window);
  void record_current(const std::string& label, WindowOps& window);

  bool asked(StateKind kind) const { return (kinds_ & kind) != 0; }
  // The record with the members of kinds not asked for at their defaults.
  WindowRecord asked_part(WindowRecord record) const;

  const std::uint32_t kinds_;
  mutable std::mutex table_mutex_;
  Table table_;
  // Held for the whole of a restore, so restores never interleave.
  std::mutex restore_mutex_;
  // Set while restore_mutex_ is held. Updates test this flag instead of try-locking the mutex:
  // a window may report a resize synchronously from inside the restore, on the thread that
  // already holds the mutex, where try_lock would be undefined.
  std::atomic<bool> restoring_{false};
};

}  // namespace shell::window_state
