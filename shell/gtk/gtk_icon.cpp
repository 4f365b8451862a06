#include "gtk_icon.hpp"

#include <gtk/gtk.h>

#include "gobject_ptr.hpp"

namespace shell::gtk {

void set_default_window_icon(const AppContext& context) {
  if (!context.default_window_icon) return;
  const IconImage& icon = *context.default_window_icon;
  if (icon.width == 0 || icon.height == 0 ||
      icon.pixels.size() != std::size_t(icon.width) * icon.height * 4) {
    return;
  }
  // The pixels are the program's constant data, so the pixbuf borrows them and frees nothing.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB,
                                                        TRUE, 8, int(icon.width), int(icon.height),
                                                        int(icon.width * 4), nullptr, nullptr));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace shell::gtk
