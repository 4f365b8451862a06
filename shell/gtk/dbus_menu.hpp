// A menu exported on the session bus as com.canonical.dbusmenu, the protocol through which
// notification-area hosts show an item's menu in their own process.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "shell/callback.hpp"
#include "shell/menu.hpp"

namespace shell::gtk {

class DbusMenu {
 public:
  using Chosen = Callback<void(const MenuItem&)>;

  // `chosen` hears the items the host reports as clicked.
  explicit DbusMenu(Chosen chosen);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Serves the menu at `path` on `connection` until unexport(); false when the path is taken.
  bool export_on(GDBusConnection* connection, const char* path);
  void unexport();

  // The menu to show; hosts are told when its layout differs from the one they have.
  void set_menu(const std::optional<Menu>& menu);

  // Numbered nodes of the menu: 0 is the root, the others in depth-first order. Hosts name items
  // by these numbers, which are valid for one layout revision.
  struct Node {
    enum class Kind { Root, Item, Separator, Submenu };
    Kind kind = Kind::Root;
    std::string label;
    bool enabled = true;
    std::optional<MenuItem> item;  // what a click on an Item chooses
    std::vector<std::int32_t> children;
  };

  static void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection* connection, const gchar* sender,
                                   const gchar* path, const gchar* interface, const gchar* property,
                                   GError** error, gpointer self);

 private:
  const Node* node(std::int32_t id) const;
  GVariant* properties_of(std::int32_t id, const std::vector<std::string>& wanted) const;
  GVariant* layout_of(std::int32_t id, std::int32_t depth,
                      const std::vector<std::string>& wanted) const;
  // Whether the event reached an item; a click on an enabled item is reported to `chosen_`.
  bool handle_event(std::int32_t id, const char* event);

  Chosen chosen_;
  std::vector<Node> nodes_;
  std::uint32_t revision_ = 1;
  GObjectPtr<GDBusConnection> connection_;
  std::string path_;
  guint registration_ = 0;
};

}  // namespace shell::gtk
