#include <string>
#include <vector>

#include "shell/notification.hpp"
#include "ziru/desktop.hpp"
#include "shell/utf8.hpp"

namespace ziru_desktop {
namespace {

// The last normal component of a path, as a path library sees it: empty and "." components are
// skipped, and a path that is empty, the root, or ends in ".." has none.
std::optional<std::string> last_component(const std::string& path) {
  std::optional<std::string> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(start, slash - start);
    if (!component.empty() && component != ".") last = std::move(component);
    start = slash + 1;
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

}  // namespace

std::string download_display_name(const std::optional<std::filesystem::path>& path) {
  if (path) {
    if (std::optional<std::string> name = last_component(path->native())) {
      return shell::utf8::repair(*name);
    }
  }
  return "File";
}

bool handle_download(const shell::AppHandle& app, PendingDownloads& pending_downloads,
                     shell::Webview, shell::DownloadEvent& event) {
  if (auto* requested = std::get_if<shell::DownloadRequested>(&event)) {
    std::lock_guard lock(pending_downloads.mutex);
    pending_downloads.map.insert_or_assign(requested->url.href(), requested->destination);
    return true;
  }

  auto& finished = std::get<shell::DownloadFinished>(event);
  std::optional<std::filesystem::path> path = finished.path;
  if (!path) {
    std::lock_guard lock(pending_downloads.mutex);
    auto entry = pending_downloads.map.find(finished.url.href());
    if (entry != pending_downloads.map.end()) {
      path = std::move(entry->second);
      pending_downloads.map.erase(entry);
    }
  }
  const std::string name = download_display_name(path);
  const bool success = finished.success;
  std::string body = name + (success ? " is in your Downloads folder." : " could not be saved.");
  if (const auto* notifications = app.facility<shell::Notifications>()) {
    (void)notifications->builder()
        .title(success ? "Download complete" : "Download failed")
        .body(std::move(body))
        .show();
  }
  return true;
}

}  // namespace ziru_desktop
