#include "gtk_menu.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

// What an activated item carries back: who hears it and the item.
struct ItemTarget {
  const MenuItemChosen* chosen;
  MenuItem item;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  (*target->chosen)(target->item);
}

void free_target(gpointer data, GClosure*) {
  std::unique_ptr<ItemTarget>(static_cast<ItemTarget*>(data));
}

// Menu pictures are drawn at the size of a menu's text.
constexpr int kIconSize = 16;

GtkWidget* icon_image(const MenuIcon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  // Copied into the pixbuf: the menu may outlive the snapshot that carried the pixels.
  const GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         int(icon.width), int(icon.height),
                                                         int(icon.width * 4)));
  const double scale = double(kIconSize) / std::max(icon.width, icon.height);
  const int width = std::max(1, int(std::lround(icon.width * scale)));
  const int height = std::max(1, int(std::lround(icon.height * scale)));
  GObjectPtr<GdkPixbuf> scaled(
      gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_BILINEAR));
  return gtk_image_new_from_pixbuf(scaled.get());
}

// A plain item, a check item or an item with a picture before its text.
GtkWidget* item_widget(const MenuItem& item) {
  if (item.checked) {
    GtkWidget* widget = gtk_check_menu_item_new_with_label(item.label.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item.checked);
    return widget;
  }
  GtkWidget* image = item.icon ? icon_image(*item.icon) : nullptr;
  if (!image) return gtk_menu_item_new_with_label(item.label.c_str());
  GtkWidget* widget = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* label = gtk_accel_label_new(item.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget), box);
  return widget;
}

void add_accelerator(GtkWidget* widget, const std::string& text, GtkAccelGroup* group) {
  std::optional<Accelerator> accelerator = parse_accelerator(text);
  if (!accelerator || !group) return;
  guint key = 0;
  if (g_utf8_strlen(accelerator->key.c_str(), -1) == 1) {
    key = gdk_keyval_to_lower(gdk_unicode_to_keyval(g_utf8_get_char(accelerator->key.c_str())));
  } else {
    key = gdk_keyval_from_name(accelerator->key.c_str());
  }
  if (key == 0 || key == GDK_KEY_VoidSymbol) return;
  auto modifiers = static_cast<GdkModifierType>((accelerator->ctrl ? GDK_CONTROL_MASK : 0) |
                                                (accelerator->shift ? GDK_SHIFT_MASK : 0) |
                                                (accelerator->alt ? GDK_MOD1_MASK : 0));
  gtk_widget_add_accelerator(widget, "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const MenuItemChosen& chosen,
          GtkAccelGroup* group) {
  for (const MenuEntry& entry : entries) {
    if (std::holds_alternative<Separator>(entry)) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
    } else if (const auto* item = std::get_if<MenuItem>(&entry)) {
      GtkWidget* widget = item_widget(*item);
      gtk_widget_set_sensitive(widget, item->enabled);
      if (item->accelerator) add_accelerator(widget, *item->accelerator, group);
      // Owned by the signal connection: freed when the item goes.
      auto target = std::make_unique<ItemTarget>(ItemTarget{&chosen, *item});
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), target.release(),
                            free_target, static_cast<GConnectFlags>(0));
      gtk_menu_shell_append(shell, widget);
    } else if (const auto* submenu = std::get_if<Submenu>(&entry)) {
      GtkWidget* widget = gtk_menu_item_new_with_label(submenu->label.c_str());
      gtk_widget_set_sensitive(widget, submenu->enabled);
      GtkWidget* menu = gtk_menu_new();
      if (group) gtk_menu_set_accel_group(GTK_MENU(menu), group);
      fill(GTK_MENU_SHELL(menu), submenu->items, chosen, group);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
      gtk_menu_shell_append(shell, widget);
    }
  }
}

}  // namespace

GtkWidget* build_menubar(const Menu& menu, const MenuItemChosen& chosen,
                         GtkAccelGroup* accel_group) {
  GtkWidget* bar = gtk_menu_bar_new();
  fill(GTK_MENU_SHELL(bar), menu.items(), chosen, accel_group);
  return bar;
}

GtkWidget* build_popup_menu(const Menu& menu, const MenuItemChosen& chosen) {
  GtkWidget* popup = gtk_menu_new();
  fill(GTK_MENU_SHELL(popup), menu.items(), chosen, nullptr);
  return popup;
}

}  // namespace shell::gtk
