// The application context: the built-in record the shell builds the application from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.hpp"
#include "shell/authority.hpp"
#include "shell/semver.hpp"

namespace shell {

// Settings that are absent are std::nullopt or false; nothing is merely unstated.
struct AppConfiguration {
  struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> schema;
  } identity;

  struct Application {
    std::vector<std::string> windows;  // windows created from configuration: none
    bool with_global_api = false;
    std::optional<std::string> tray_icon;
    bool macos_private_api = false;
    bool enable_gtk_app_id = false;
    std::optional<std::string> standard_folders_override;
  } app;

  struct Security {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    std::optional<bool> dangerous_disable_asset_csp_modification;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    std::optional<std::string> message_isolation;
    std::vector<std::string> capabilities;
    std::optional<std::map<std::string, std::string>> headers;
  } security;

  struct Build {
    enum class FrontendKind { LocalFolder, RemoteUrl };
    FrontendKind frontend_kind = FrontendKind::LocalFolder;
    std::string frontend;
    std::optional<std::string> dev_url;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_bundle_command;
    std::optional<std::string> runner;
    std::vector<std::string> features;
    std::vector<std::string> additional_watch_folders;
  } build;

  struct Bundle {
    bool active = false;
    bool all_targets = false;
    std::vector<std::string> icons;
    std::optional<std::string> publisher, homepage, copyright, license, license_file, category,
        short_description, long_description;
    std::vector<std::string> resources, file_associations, external_binaries;
  } bundle;

  // Per-facility settings from configuration: none.
  std::map<std::string, std::string> facilities;
};

struct PackageIdentity {
  std::string name;
  Version version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// Pixels borrowed from the program's constant data: RGBA, rows top to bottom.
struct IconImage {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  AppConfiguration config;
  PackageIdentity package_info;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<IconImage> default_window_icon;
  PermissionAuthority access;
  std::unique_ptr<const AssetTable> assets;
  std::optional<std::vector<std::string_view>> page_api_scripts;
};

}  // namespace shell
