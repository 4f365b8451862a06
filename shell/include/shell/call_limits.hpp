// How much a page's call may carry: checked in the web process before the call is sent, and again
// in the window, which does not take the web process's word for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The most JSON text a page's call may carry as its arguments. A call is read, answered and its
// payload passed on in the main loop, at some 60-150 ms per MiB on a busy machine, so a bound is
// what keeps a page from freezing the window (a 30 MiB event held it for seconds). It sits where
// the largest calls real pages make still pass: a tray or menu picture of a few hundred pixels a
// side, sent as an array of numbers, takes a little over 1 MiB.
inline constexpr std::size_t kMaxCallArgumentsBytes = std::size_t{4} << 20;

// The refusal of a call of `key` whose arguments are `size` bytes of text; nothing within bounds.
inline std::optional<std::string> call_size_refusal(std::string_view key, std::size_t size) {
  if (size <= kMaxCallArgumentsBytes) return std::nullopt;
  return "Command " + std::string(key) + ": the arguments are " + std::to_string(size) +
         " bytes, more than the " + std::to_string(kMaxCallArgumentsBytes) + " a call may carry";
}

}  // namespace shell
