#include "detail/decoded_image.hpp"

#include <string>

namespace shell::detail {

Status check_image_shape(std::uint64_t width, std::uint64_t height, std::size_t rgba_size) {
  if (width == 0 || height == 0) return make_error("image width and height must be positive");
  // Checked one side at a time first so that the product below cannot wrap.
  if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels) {
    return make_error("image of " + std::to_string(width) + "x" + std::to_string(height) +
                      " pixels is larger than the " + std::to_string(kMaxImagePixels) +
                      " pixels allowed");
  }
  const std::uint64_t expected = width * height * 4;
  if (rgba_size != expected) {
    return make_error("RGBA data of " + std::to_string(rgba_size) + " bytes does not match a " +
                      std::to_string(width) + "x" + std::to_string(height) + " image (" +
                      std::to_string(expected) + " bytes expected)");
  }
  return {};
}

}  // namespace shell::detail
