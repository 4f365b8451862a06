// The launcher badge: a com.canonical.Unity.LauncherEntry "Update" signal on the session bus,
// which docks and panels that show counts listen for. The entry is named by the application's
// desktop file, the same one its notifications name.
#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gobject_ptr.hpp"
#include "gtk_backend.hpp"

namespace shell::gtk {
namespace {

struct PendingBadge {
  std::string app_uri;
  std::optional<std::int64_t> count;
};

// The connection must outlive the signal: releasing it right after queueing the message can tear
// it down before the message is written.
void on_flushed(GObject* bus, GAsyncResult* result, gpointer) {
  GObjectPtr<GDBusConnection> owned(G_DBUS_CONNECTION(bus));  // the reference taken in on_bus
  GErrorPtr error;
  g_dbus_connection_flush_finish(owned.get(), result, error_out(error));
  // An unsent badge is dropped: the next count replaces it anyway.
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingBadge> pending(static_cast<PendingBadge*>(data));
  GErrorPtr error;
  GDBusConnection* bus = g_bus_get_finish(result, error_out(error));
  if (!bus) return;  // no session bus: nothing shows badges
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(pending->count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(pending->count.has_value()));
  // Listeners match on the interface and the URI, not on the path; any stable path will do.
  const std::string path =
      "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(pending->app_uri.c_str()));
  g_dbus_connection_emit_signal(
      bus, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
      g_variant_new("(sa{sv})", pending->app_uri.c_str(), &properties), nullptr);
  g_dbus_connection_flush(bus, nullptr, on_flushed, nullptr);
}

}  // namespace

Status GtkBackend::set_badge_count(const AppContext& context, std::optional<std::int64_t> count) {
  // Returns at once, like notifications; on_bus owns the request from here on.
  auto pending = std::make_unique<PendingBadge>(
      PendingBadge{"application://" + context.config.identity.identifier + ".desktop", count});
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending.release());
  return {};
}

}  // namespace shell::gtk
