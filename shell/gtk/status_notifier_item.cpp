// Tray icons as StatusNotifierItems: an org.kde.StatusNotifierItem object on the session bus,
// registered with the org.kde.StatusNotifierWatcher, whose hosts (panels, docks) show the icon and
// its com.canonical.dbusmenu menu in their own process.
//
// Each icon has a bus connection of its own. Hosts look for an item at /StatusNotifierItem under
// the name it registered, so two icons cannot share a connection; and closing the connection is
// all it takes to take an icon off every host.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dbus_menu.hpp"
#include "gobject_ptr.hpp"
#include "gtk_backend.hpp"
#include "gtk_menu.hpp"
#include "gtk_tray_popup.hpp"

namespace shell::gtk {
namespace {

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// Hosts draw tray icons at a few dozen pixels; a larger picture only makes every property read
// heavier, so it is scaled down to this once.
constexpr int kMaxPixmapSide = 256;

constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  static const GDBusNodeInfoPtr info(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  return info->interfaces[0];
}

// One (width, height, ARGB32 in network byte order) entry of an a(iiay) pixmap list.
GVariant* argb_pixmap(const guint8* rgba, int width, int height, int rowstride) {
  std::vector<guint8> argb;
  argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = rgba + static_cast<std::ptrdiff_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const guint8* pixel = row + x * 4;
      argb.insert(argb.end(), {pixel[3], pixel[0], pixel[1], pixel[2]});
    }
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", width, height, bytes);
}

// The icon's pixmap list: empty without an icon.
GVariant* pixmaps_of(const std::shared_ptr<const detail::ImageResource>& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (icon) {
    const detail::DecodedImage& image = icon->image();
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    if (std::max(width, height) <= kMaxPixmapSide) {
      g_variant_builder_add_value(&list, argb_pixmap(image.rgba.data(), width, height, width * 4));
    } else {
      // The pixbuf borrows the pixels only while it is scaled.
      GObjectPtr<GdkPixbuf> source(gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB,
                                                            TRUE, 8, width, height, width * 4,
                                                            nullptr, nullptr));
      const double scale = static_cast<double>(kMaxPixmapSide) / std::max(width, height);
      const int scaled_width = std::max(1, static_cast<int>(width * scale));
      const int scaled_height = std::max(1, static_cast<int>(height * scale));
      GObjectPtr<GdkPixbuf> scaled(
          gdk_pixbuf_scale_simple(source.get(), scaled_width, scaled_height, GDK_INTERP_BILINEAR));
      if (scaled) {
        g_variant_builder_add_value(
            &list, argb_pixmap(gdk_pixbuf_read_pixels(scaled.get()), scaled_width, scaled_height,
                               gdk_pixbuf_get_rowstride(scaled.get())));
      }
    }
  }
  return g_variant_ref_sink(g_variant_builder_end(&list));
}

class StatusNotifierItem final : public detail::TrayIconPeer {
 public:
  StatusNotifierItem(GtkBackend& backend, const detail::TrayIconView& view,
                     detail::TrayIconEvents events, unsigned number)
      : events_(std::move(events)),
        view_(view),
        fallback_title_(backend.app().context().config.identity.product_name),
        bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                  std::to_string(number)),
        cancellable_(g_cancellable_new()),
        pixmaps_(pixmaps_of(view.icon)),
        menu_([this](const MenuItem& item) { events_.menu_item_chosen(item); }) {
    menu_.set_menu(view_.menu);
    // The connection comes in the background; until then the icon waits with its state here.
    GErrorPtr error;
    GCharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error_out(error)));
    if (!address) return;  // no session bus: nothing can show the icon
    g_dbus_connection_new_for_address(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_.get(), on_connected, this);
  }

  ~StatusNotifierItem() override {
    // Nothing of the bus may call back into this object once it is gone.
    g_cancellable_cancel(cancellable_.get());
    if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
    if (name_ownership_ != 0) g_bus_unown_name(name_ownership_);
    menu_.unexport();
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
    if (popup_) gtk_widget_destroy(popup_);
    // Closing the connection gives the name up: the watcher and its hosts drop the icon.
    if (connection_) g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
  }

  void update(const detail::TrayIconView& view) override {
    const detail::TrayIconView old = std::exchange(view_, view);
    if (old.icon != view_.icon) pixmaps_.reset(pixmaps_of(view_.icon));
    menu_.set_menu(view_.menu);
    if (!connection_) return;
    if (title() != title_of(old)) emit("NewTitle", nullptr);
    if (old.icon != view_.icon) emit("NewIcon", nullptr);
    if (old.tooltip != view_.tooltip) emit("NewToolTip", nullptr);
    if (old.visible != view_.visible) emit("NewStatus", g_variant_new("(s)", status()));
  }

  void popup_menu(PhysicalPosition position) override {
    if (!view_.menu) return;
    if (popup_) gtk_widget_destroy(popup_);
    popup_ = build_popup_menu(*view_.menu, events_.menu_item_chosen);
    show_tray_popup(popup_, position);
  }

 private:
  std::string title_of(const detail::TrayIconView& view) const {
    return view.title.value_or(fallback_title_);
  }
  std::string title() const { return title_of(view_); }
  const char* status() const { return view_.visible ? "Active" : "Passive"; }

  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath, kItemInterface, signal,
                                  parameters, nullptr);
  }

  static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_finish(result, error_out(error));
    // Cancelled: the item is gone and `data` with it. Failed: no bus, nobody shows the icon.
    if (!connection) return;
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->connection_.reset(connection);
    self->publish();
  }

  void publish() {
    static const GDBusInterfaceVTable kVTable = {on_method_call, on_get_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        connection_.get(), kItemPath, interface_info(), &kVTable, this, nullptr, nullptr);
    menu_.export_on(connection_.get(), kMenuPath);
    name_ownership_ = g_bus_own_name_on_connection(connection_.get(), bus_name_.c_str(),
                                                   G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                   on_name_acquired, nullptr, this, nullptr);
    // The watcher may come later, or go and come back (a panel restarting): each time it
    // appears, it is told of the icon again.
    watcher_watch_ = g_bus_watch_name_on_connection(
        connection_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
        on_watcher_vanished, this, nullptr);
  }

  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->name_owned_ = true;
    self->register_with_watcher();
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcher_present_ = true;
    self->register_with_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<StatusNotifierItem*>(data)->watcher_present_ = false;
  }

  void register_with_watcher() {
    if (!name_owned_ || !watcher_present_) return;
    // A refusal changes nothing here: the icon stays, shown by whoever finds it.
    g_dbus_connection_call(connection_.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_registered,
                           nullptr);
  }

  static void on_registered(GObject* connection, GAsyncResult* result, gpointer) {
    GErrorPtr error;
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, error_out(error)));
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    std::optional<detail::TrayClick> click;
    if (g_strcmp0(method, "Activate") == 0) {
      click = detail::TrayClick::Primary;
    } else if (g_strcmp0(method, "SecondaryActivate") == 0) {
      click = detail::TrayClick::Secondary;
    } else if (g_strcmp0(method, "ContextMenu") == 0) {
      click = detail::TrayClick::Context;
    } else if (g_strcmp0(method, "Scroll") != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no method %s", method);
      return;
    }
    // Scrolling over the icon means nothing to pages.
    if (!click) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Last: what the page makes of the click may remove the icon, and this object with it.
    self->events_.activated({*click, PhysicalPosition{x, y}});
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer data) {
    const auto* self = static_cast<const StatusNotifierItem*>(data);
    const std::string_view name(property);
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->view_.id.c_str());
    if (name == "Title") return g_variant_new_string(self->title().c_str());
    if (name == "Status") return g_variant_new_string(self->status());
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return g_variant_ref(self->pixmaps_.get());
    if (name == "IconName" || name == "IconThemePath" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    }
    if (name == "ToolTip") {
      // The tooltip as the title of the host's tooltip, without an icon or a longer text.
      return g_variant_new("(s@a(iiay)ss)", "",
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           self->view_.tooltip.value_or("").c_str(), "");
    }
    // Hosts open the menu themselves on a primary click when the item says it is one.
    if (name == "ItemIsMenu") return g_variant_new_boolean(self->view_.primary_click_shows_menu());
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  const detail::TrayIconEvents events_;
  detail::TrayIconView view_;
  const std::string fallback_title_;
  const std::string bus_name_;
  GObjectPtr<GCancellable> cancellable_;
  GVariantPtr pixmaps_;
  DbusMenu menu_;
  GObjectPtr<GDBusConnection> connection_;
  guint registration_ = 0;
  guint name_ownership_ = 0;
  guint watcher_watch_ = 0;
  bool name_owned_ = false;
  bool watcher_present_ = false;
  GtkWidget* popup_ = nullptr;  // owned by GTK's toplevel list until destroyed
};

}  // namespace

Result<std::unique_ptr<detail::TrayIconPeer>> GtkBackend::create_tray_icon(
    detail::AppState&, const detail::TrayIconView& view, detail::TrayIconEvents events) {
  return std::unique_ptr<detail::TrayIconPeer>(
      std::make_unique<StatusNotifierItem>(*this, view, std::move(events), ++tray_icons_made_));
}

}  // namespace shell::gtk
