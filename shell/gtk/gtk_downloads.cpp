// Downloads: which responses become downloads, where they go, and the one requested and one
// finished event each download reports to its window's handler.
#include "gtk_downloads.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <filesystem>

#include "gobject_ptr.hpp"
#include "gtk_window.hpp"
#include "shell/download_naming.hpp"

namespace shell::gtk {
namespace {

// What the backend keeps of one download, attached to the WebKitDownload itself.
struct DownloadState {
  GtkBackend* backend = nullptr;
  std::optional<url::Url> url;
  // The window that started the download. A download belongs to the program, not to its window:
  // it runs on when that window closes, and its end still reaches the window's handler.
  std::shared_ptr<GtkWindowImpl> window;
  // Where the file goes once chosen; the name alone when no folder could take it.
  std::optional<std::filesystem::path> destination;
  bool reserved = false;
  bool finished_reported = false;
};

constexpr char kStateKey[] = "ziru-download-state";

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

std::shared_ptr<GtkWindowImpl> window_of(GtkBackend& backend, WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  return view ? backend.window_for(view) : nullptr;
}

// The window whose handler hears of the download, found once and kept.
const std::shared_ptr<GtkWindowImpl>& starter_of(DownloadState& state, WebKitDownload* download) {
  if (!state.window) state.window = window_of(*state.backend, download);
  return state.window;
}

void report_finished(WebKitDownload* download, bool success) {
  DownloadState* state = state_of(download);
  if (!state || state->finished_reported) return;
  state->finished_reported = true;
  if (state->reserved) state->backend->reserved_downloads().erase(*state->destination);
  // A download whose address we could not parse ends without telling anyone.
  if (!state->url) return;
  const std::shared_ptr<GtkWindowImpl>& window = starter_of(*state, download);
  if (!window || !window->download_handler()) return;
  // The event names this download's own file, so that two downloads of one address are never
  // mixed up; an empty path says that none was chosen.
  DownloadEvent event =
      DownloadFinished{*state->url, state->destination.value_or(std::filesystem::path()), success};
  (void)window->download_handler()(Webview(Window(window)), event);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  DownloadState* state = state_of(download);
  const std::shared_ptr<GtkWindowImpl> window = state ? starter_of(*state, download) : nullptr;
  if (!state || !state->url || !window || !window->download_handler()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string name = sanitize_download_name(suggested ? suggested : "");
  Result<std::filesystem::path> folder = state->backend->download_folder();
  if (!folder) {
    // Nowhere to save it: the download fails, and nothing is written anywhere else.
    state->destination = std::filesystem::path(name);
    webkit_download_cancel(download);
    return TRUE;
  }
  std::set<std::filesystem::path>& reserved = state->backend->reserved_downloads();
  std::filesystem::path destination =
      unique_download_path(folder.value(), name, [&](const std::filesystem::path& p) {
        std::error_code ignored;
        return reserved.count(p) > 0 ||
               std::filesystem::exists(std::filesystem::symlink_status(p, ignored));
      });
  DownloadEvent event = DownloadRequested{*state->url, destination};
  if (!window->download_handler()(Webview(Window(window)), event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  reserved.insert(destination);
  state->reserved = true;
  state->destination = destination;
  webkit_download_set_destination(download, destination.c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  report_finished(download, false);
}

void on_finished(WebKitDownload* download, gpointer) {
  // WebKit ends a download whose connection closed early with "finished" alone: compare what
  // arrived with what the response declared.
  bool complete = true;
  if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    const guint64 declared = webkit_uri_response_get_content_length(response);
    if (declared > 0 && webkit_download_get_received_data_length(download) < declared) {
      complete = false;
    }
  }
  report_finished(download, complete);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto owned = std::make_unique<DownloadState>();
  owned->backend = static_cast<GtkBackend*>(data);
  DownloadState* state = owned.get();
  (void)starter_of(*state, download);
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    if (const gchar* uri = webkit_uri_request_get_uri(request)) state->url = url::parse(uri);
  }
  // Owned by the download from here on, freed with it.
  g_object_set_data_full(G_OBJECT(download), kStateKey, owned.release(), [](gpointer p) {
    std::unique_ptr<DownloadState>(static_cast<DownloadState*>(p));
  });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void connect_downloads(GtkBackend& backend, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

bool should_download(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (!headers) return false;
  char* raw_disposition = nullptr;
  const bool parsed =
      soup_message_headers_get_content_disposition(headers, &raw_disposition, nullptr);
  const GCharPtr disposition(raw_disposition);
  return parsed && disposition && g_ascii_strcasecmp(disposition.get(), "attachment") == 0;
}

}  // namespace shell::gtk
