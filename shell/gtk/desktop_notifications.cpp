// Desktop notifications over org.freedesktop.Notifications on the session bus.
#include <gio/gio.h>

#include <string>

#include "gtk_backend.hpp"

namespace shell::gtk {
namespace {

struct PendingNotification {
  std::string app_name;
  std::string desktop_entry;
  std::string title;
  std::string body;
};

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotification> pending(static_cast<PendingNotification*>(data));
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;  // no session bus: dropped
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(pending->desktop_entry.c_str()));
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", pending->app_name.c_str(), 0u, "", pending->title.c_str(),
                    pending->body.c_str(), nullptr, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace

Status GtkBackend::notify(const AppContext& context, std::string_view title,
                          std::string_view body) {
  // Returns at once; the bus connection and the call complete in the background.
  auto* pending = new PendingNotification{context.config.identity.product_name,
                                          context.config.identity.identifier, std::string(title),
                                          std::string(body)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
  return {};
}

}  // namespace shell::gtk
