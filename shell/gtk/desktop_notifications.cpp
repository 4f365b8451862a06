// Desktop notifications over org.freedesktop.Notifications on the session bus.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "gtk_backend.hpp"

namespace shell::gtk {
namespace {

struct PendingNotification {
  std::string app_name;
  // Names both the installed desktop entry and the theme icon of the application.
  std::string identifier;
  std::string title;
  std::string body;
};

// The connection must outlive the call: releasing it right after queueing the message can tear
// it down before the message is written.
void on_notified(GObject* bus, GAsyncResult* result, gpointer) {
  GObjectPtr<GDBusConnection> owned(G_DBUS_CONNECTION(bus));  // the reference taken in on_bus
  GErrorPtr error;
  GVariantPtr reply(g_dbus_connection_call_finish(owned.get(), result, error_out(error)));
  // A refused notification is dropped: nothing on the page waits for it.
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotification> pending(static_cast<PendingNotification*>(data));
  GErrorPtr error;
  GDBusConnection* bus = g_bus_get_finish(result, error_out(error));
  if (!bus) return;  // no session bus: dropped
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(pending->identifier.c_str()));
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", pending->app_name.c_str(), 0u, pending->identifier.c_str(),
                    pending->title.c_str(), pending->body.c_str(), nullptr, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, nullptr);
  // on_notified releases the connection.
}

}  // namespace

Status GtkBackend::notify(const AppContext& context, std::string_view title,
                          std::string_view body) {
  // Returns at once; the bus connection and the call complete in the background. The request is
  // owned by on_bus from here on.
  auto pending = std::make_unique<PendingNotification>(
      PendingNotification{context.config.identity.product_name, context.config.identity.identifier,
                          std::string(title), std::string(body)});
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending.release());
  return {};
}

}  // namespace shell::gtk
