// The page that registered something with the shell (a listener, for example): a window and the
// document it showed then. What a page registers lives as long as the page, not the window: once
// the window shows another document (or closes), nothing can call the page's callbacks any more.
#pragma once

#include <cstdint>

#include "detail/window_impl.hpp"
#include "shell/window.hpp"

namespace shell::detail {

struct PageRef {
  Window window;
  std::uint64_t document = 0;

  // The page the window shows now.
  static PageRef current(const Window& window) { return {window, window.impl().document()}; }
  bool gone() const { return !window.is_open() || window.impl().document() != document; }
};

}  // namespace shell::detail
