// How much a page's call may carry: checked in the web process before the call is sent, and again
// in the window, which does not take the web process's word for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The most JSON text a page's call may carry as its arguments. A call is read, answered and its
// payload passed on in the main loop, at some 60-150 ms per MiB on a busy machine: calls up to
// this size hold the window up for a frame or two at most, and a larger one is refused with its
// reason rather than freeze it (a 30 MiB event held it for seconds). Images that large are better
// loaded from a file than sent as arrays of numbers.
inline constexpr std::size_t kMaxCallArgumentsBytes = std::size_t{512} << 10;

// The refusal of a call of `key` whose arguments are `size` bytes of text; nothing within bounds.
inline std::optional<std::string> call_size_refusal(std::string_view key, std::size_t size) {
  if (size <= kMaxCallArgumentsBytes) return std::nullopt;
  return "Command " + std::string(key) + ": the arguments are " + std::to_string(size) +
         " bytes, more than the " + std::to_string(kMaxCallArgumentsBytes) + " a call may carry";
}

}  // namespace shell
