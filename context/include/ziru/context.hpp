// The application context: identity, configuration, assets, icon, page-side scripts and access
// control, assembled from constants on the start-up thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace ziru {

// A constant that should parse did not: the context cannot be built.
class ContextCheckFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The service's domain labels in reverse order, then "desktop": "example.ziru.desktop".
std::string application_identifier(std::string_view service_domain);

// The embedded asset table, built from constant data.
shell::AssetTable embedded_assets();

// Builds the whole context; throws ContextCheckFailed when a constant fails its parse check.
shell::AppContext build_context(shell::AssetTable assets);

}  // namespace ziru
