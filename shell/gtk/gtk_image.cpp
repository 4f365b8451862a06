// Decoding through GdkPixbuf, which reads whatever formats its installed loaders know.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>

#include "gtk_backend.hpp"

namespace shell::gtk {
namespace {

std::string message_of(const GErrorPtr& error, std::string_view fallback) {
  return error && error->message ? std::string(error->message) : std::string(fallback);
}

}  // namespace

Result<detail::DecodedImage> GtkBackend::decode_image(std::span<const std::uint8_t> bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* raw_error = nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw_error) != FALSE;
  GErrorPtr write_error(raw_error);
  raw_error = nullptr;
  // The loader must be closed whether or not the data went in; an unclosed one warns when freed.
  const bool closed =
      gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr) != FALSE;
  GErrorPtr close_error(raw_error);
  if (!written) return make_error(message_of(write_error, "unrecognised image data"));
  if (!closed) return make_error(message_of(close_error, "incomplete image data"));

  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (decoded == nullptr) return make_error("the image has no pixels");
  // Photos often store their rotation apart from the pixels; pages expect the picture upright.
  GObjectPtr<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(decoded));
  if (!upright) return make_error("the image could not be oriented");
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_add_alpha(upright.get(), FALSE, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    return make_error("the image could not be converted to 8-bit RGBA");
  }

  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  if (width <= 0 || height <= 0) return make_error("the image has no pixels");
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  if (Status shape = detail::check_image_shape(static_cast<std::uint64_t>(width),
                                               static_cast<std::uint64_t>(height),
                                               row_bytes * static_cast<std::size_t>(height));
      !shape) {
    return shape.error();
  }
  // Rows are padded to the rowstride; the shell keeps them packed.
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  detail::DecodedImage image{
      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
      std::vector<std::uint8_t>(row_bytes * static_cast<std::size_t>(height))};
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * row_bytes,
                pixels + static_cast<std::size_t>(y) * stride, row_bytes);
  }
  return image;
}

}  // namespace shell::gtk
