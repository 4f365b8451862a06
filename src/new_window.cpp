#include <string>

#include "shell/opener.hpp"
#include "ziru/desktop.hpp"

namespace ziru_desktop {

std::atomic<std::uint32_t> WINDOWS{0};

namespace {
constexpr double kChildWidth = 1100;
constexpr double kChildHeight = 780;
}  // namespace

bool opens_in_app(const shell::url::Url& url) {
  const std::string& scheme = url.scheme;
  if (url.host && scheme == "https") {
    const std::string host = url.hostname();
    if (host == SERVICE_DOMAIN) return true;
    if (host.size() > SERVICE_DOMAIN.size() && host.ends_with(SERVICE_DOMAIN) &&
        host[host.size() - SERVICE_DOMAIN.size() - 1] == '.') {
      return true;
    }
  }
  return scheme == "about" || scheme == "blob" || scheme == "data";
}

shell::NewWindowResponse handle_new_window(const shell::AppHandle& app, shell::url::Url url,
                                           shell::NewWindowFeatures features) {
  if (opens_in_app(url)) {
    // fetch_add wraps in unsigned arithmetic, and no two requests share a number.
    const std::uint32_t number = WINDOWS.fetch_add(1, std::memory_order_relaxed) + 1;
    std::string label = "ziru-" + std::to_string(number);
    std::optional<shell::url::Url> blank = shell::url::parse("about:blank");
    if (!blank) return shell::NewWindowResponse::deny();
    shell::WindowBuilder builder =
        ziru_window(app, std::move(label), shell::WebviewUrl::remote(std::move(*blank)));
    // The features first, so that a requested position survives and a requested size does not.
    builder.window_features(std::move(features)).inner_size(kChildWidth, kChildHeight);
    shell::Result<shell::Window> window = builder.build();
    if (!window) return shell::NewWindowResponse::deny();
    return shell::NewWindowResponse::create(std::move(window).value());
  }
  // A script URL runs in the page that holds it or nowhere: refused, not handed to the system.
  if (url.scheme == "javascript") return shell::NewWindowResponse::deny();
  if (const auto* opener = app.facility<shell::Opener>()) (void)opener->open_url(url.href());
  return shell::NewWindowResponse::deny();
}

}  // namespace ziru_desktop
