#include <cstdint>
#include <string>

#include "headless_backend.hpp"

namespace shell::headless {
namespace {

constexpr std::string_view kMagic = "RGBA";
constexpr std::size_t kHeaderSize = kMagic.size() + 8;

std::uint32_t big_endian_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

}  // namespace

Result<detail::DecodedImage> HeadlessBackend::decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic) {
    return make_error("unrecognised image format");
  }
  const std::uint32_t width = big_endian_at(bytes, kMagic.size());
  const std::uint32_t height = big_endian_at(bytes, kMagic.size() + 4);
  const std::span<const std::uint8_t> pixels = bytes.subspan(kHeaderSize);
  if (Status shape = detail::check_image_shape(width, height, pixels.size()); !shape) {
    return shape.error();
  }
  return detail::DecodedImage{width, height, {pixels.begin(), pixels.end()}};
}

}  // namespace shell::headless
