#include "shell/opener.hpp"
#include "ziru/desktop.hpp"

namespace ziru_desktop {

bool handle_navigation(const shell::AppHandle& app, const shell::url::Url& url) {
  const std::string& scheme = url.scheme;
  if (scheme == "tel" || scheme == "upi" || scheme == "whatsapp" || scheme == "mailto") {
    // Cancelled even when the hand-off fails: the page stays where it was.
    if (const auto* opener = app.facility<shell::Opener>()) (void)opener->open_url(url.href());
    return false;
  }
  return true;
}

}  // namespace ziru_desktop
