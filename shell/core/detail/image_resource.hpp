// An image that a page made and holds by id; menus and tray icons take their icons from these.
#pragma once

#include <utility>

#include "detail/decoded_image.hpp"
#include "detail/resource_table.hpp"

namespace shell::detail {

class ImageResource final : public Resource {
 public:
  explicit ImageResource(DecodedImage image) : image_(std::move(image)) {}
  // Pixels never change once made: a page that wants other pixels makes another image.
  const DecodedImage& image() const { return image_; }

 private:
  DecodedImage image_;
};

}  // namespace shell::detail
