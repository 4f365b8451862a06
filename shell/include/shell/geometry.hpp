// Sizes and positions. Logical pixels are what programs size windows in; physical (device) pixels
// are logical pixels times the display's scale factor, and are what the window-state file keeps.
#pragma once

#include <cstdint>

namespace shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

}  // namespace shell
