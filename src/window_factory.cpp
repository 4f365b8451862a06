#include <memory>

#include "ziru/desktop.hpp"

namespace ziru_desktop {

std::string user_agent() {
  std::string agent;
  agent.reserve(USER_AGENT_PREFIX.size() + APP_VERSION.size());
  agent.append(USER_AGENT_PREFIX).append(APP_VERSION);
  return agent;
}

std::string page_global_script() {
  // The values go in unescaped: both are constants of the build without quotes or backslashes.
  std::string script = "window.__ZIRU_DESKTOP__ = Object.freeze({ version: '";
  script.append(APP_VERSION).append("', platform: '").append(PLATFORM_NAME).append("' });");
  return script;
}

shell::WindowBuilder ziru_window(const shell::AppHandle& app, std::string label,
                                 shell::WebviewUrl url) {
  auto pending_downloads = std::make_unique<PendingDownloads>();
  shell::AppHandle for_new_window = app;
  shell::AppHandle for_download = app;
  shell::AppHandle for_navigation = app;

  shell::WindowBuilder builder(app, std::move(label), std::move(url));
  builder.title(std::string(PRODUCT_NAME))
      .user_agent(user_agent())
      .initialization_script(page_global_script(), /*main_frame_only=*/true)
      .on_new_window([app = std::move(for_new_window)](shell::url::Url requested,
                                                       shell::NewWindowFeatures features) {
        return handle_new_window(app, std::move(requested), std::move(features));
      })
      .on_navigation([app = std::move(for_navigation)](const shell::url::Url& target) {
        return handle_navigation(app, target);
      })
      .on_download([app = std::move(for_download), downloads = std::move(pending_downloads)](
                       shell::Webview webview, shell::DownloadEvent& event) {
        return handle_download(app, *downloads, std::move(webview), event);
      });
  return builder;
}

}  // namespace ziru_desktop
