#include "gtk_local_content.hpp"

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kScheme = "app";
constexpr std::string_view kHost = "localhost";
constexpr std::string_view kIndexKey = "/index.html";

std::string_view mime_type(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  const std::size_t slash = key.rfind('/');
  const std::size_t dot = key.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = key.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

void respond(WebKitURISchemeRequest* request, guint status, const char* reason,
             std::string_view content_type, GBytes* body) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), gint64(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The content type alone doesn't reach the page; as a header it shows in fetch() responses too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_not_found(WebKitURISchemeRequest* request) {
  static constexpr std::string_view kBody = "Not Found";
  GBytesPtr body(g_bytes_new_static(kBody.data(), kBody.size()));
  respond(request, 404, "Not Found", "text/plain", body.get());
}

// The asset key of an app://localhost/ URL: its decoded path, "/" standing for the start page.
std::optional<std::string> asset_key(const char* uri) {
  GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return std::nullopt;
  const char* host = g_uri_get_host(parsed.get());
  if (!host || std::string_view(host) != kHost) return std::nullopt;
  std::string path = g_uri_get_path(parsed.get());
  if (path.empty() || path == "/") return std::string(kIndexKey);
  return path;
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetTable*>(data);
  const std::optional<std::string> key = asset_key(webkit_uri_scheme_request_get_uri(request));
  if (!assets || !key) return respond_not_found(request);
  std::optional<std::vector<std::uint8_t>> content = assets->get(*key);
  if (!content) return respond_not_found(request);
  GBytesPtr body(g_bytes_new(content->data(), content->size()));
  respond(request, 200, "OK", mime_type(*key), body.get());
}

}  // namespace

void serve_local_content(WebKitWebContext* context, const AssetTable* assets) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  // Only pages of the scheme itself may show its pages: no site can frame, open or fetch the
  // program's own content. (As a "local" scheme instead, the program's pages could no longer
  // load their module scripts.)
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, on_app_request,
                                         const_cast<AssetTable*>(assets), nullptr);
}

}  // namespace shell::gtk
