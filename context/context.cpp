#include "ziru/context.hpp"

#include <memory>

#include "shell/page_scripts.hpp"
#include "ziru/access_grant.hpp"
#include "ziru/embedded_data.hpp"
#include "ziru/permission_catalogue.hpp"

namespace ziru {
namespace {

constexpr std::string_view kProductName = "ZIRU";
constexpr std::string_view kVersion = ZIRU_APP_VERSION;
constexpr std::string_view kServiceDomain = ZIRU_SERVICE_DOMAIN;

template <class T>
T checked(shell::Result<T> result) {
  if (!result) throw ContextCheckFailed(result.error().message);
  return std::move(result).value();
}

shell::AppConfiguration configuration() {
  shell::AppConfiguration config;
  config.identity.product_name = kProductName;
  config.identity.version = kVersion;
  config.identity.identifier = application_identifier(kServiceDomain);
  config.app.with_global_api = true;
  config.build.frontend_kind = shell::AppConfiguration::Build::FrontendKind::LocalFolder;
  config.build.frontend = "frontend/";
  config.bundle.active = true;
  config.bundle.all_targets = true;
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  return config;
}

}  // namespace

std::string application_identifier(std::string_view service_domain) {
  std::string identifier;
  identifier.reserve(service_domain.size() + sizeof ".desktop");
  std::string_view rest = service_domain;
  while (!rest.empty()) {
    std::size_t dot = rest.rfind('.');
    std::string_view label = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
    identifier.append(label).push_back('.');
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(0, dot);
  }
  identifier.append("desktop");
  return identifier;
}

shell::AssetTable embedded_assets() { return embedded::asset_table(); }

shell::AppContext build_context(shell::AssetTable assets) {
  shell::AppContext context;
  context.config = configuration();
  context.package_info.name = kProductName;
  context.package_info.version = checked(shell::parse_version(kVersion));
  context.package_info.authors = "ZIRU";
  context.package_info.description = "ZIRU Desktop";
  context.package_info.package_name = "ziru-desktop";
  context.default_window_icon = embedded::window_icon();
  context.access = shell::PermissionAuthority(build_permission_catalogue(),
                                              checked(build_access_table(kServiceDomain)));
  context.assets = std::make_unique<const shell::AssetTable>(assets);
  const std::span<const std::string_view> page_api_scripts = shell::js::page_api_scripts();
  context.page_api_scripts.emplace(page_api_scripts.begin(), page_api_scripts.end());
  return context;
}

}  // namespace ziru
