// Pixels as the shell keeps them: 8-bit RGBA, rows top to bottom, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/result.hpp"

namespace shell::detail {

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Larger images are refused before any pixel is copied: a page must not be able to make the
// shell hold gigabytes under one id.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

// Whether `width` x `height` is within the cap and `rgba_size` bytes hold exactly its pixels.
Status check_image_shape(std::uint64_t width, std::uint64_t height, std::size_t rgba_size);

}  // namespace shell::detail
