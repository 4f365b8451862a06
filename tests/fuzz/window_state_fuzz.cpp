// libFuzzer target for the window-state file reader: the file is the user's, and anything may be in
// it. Beyond "never crashes": a table read from a file is written back as a file that reads to the
// same table, and writing that table again gives the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/window_state.hpp"

namespace window_state = shell::window_state;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<window_state::Table> table = window_state::parse(text);
  if (!table) return 0;
  const std::string written = window_state::serialize(*table);
  const std::optional<window_state::Table> again = window_state::parse(written);
  if (!again || *again != *table || window_state::serialize(*again) != written) {
    std::fprintf(stderr, "round trip broken\n  file:    %.*s\n  written: %s\n",
                 static_cast<int>(text.size()), text.data(), written.c_str());
    std::abort();
  }
  return 0;
}
