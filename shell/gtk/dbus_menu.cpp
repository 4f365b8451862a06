/*
 * Publishes an application menu over D-Bus as a flat table of numbered nodes that a menu host
 * queries on its own schedule. set_menu flattens a Menu tree into nodes_, with node 0 as the root.
 * When the layout differs, it bumps revision_ and, once exported, emits LayoutUpdated. export_on
 * registers on_method_call and on_get_property with this object as user data. Hosts then read
 * layouts and properties that layout_of and properties_of build from nodes_, and click events
 * reach the chosen_ callback through handle_event. The destructor calls unexport, so the
 * registration does not outlive the object it points at.
 */
#include "dbus_menu.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

namespace shell::gtk {
namespace {

// Used as the interface name of emitted signals, so it must match the name in the introspection
// XML below.
constexpr char kInterface[] = "com.canonical.dbusmenu";

constexpr char kIntrospection[] = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  // Parsed once and kept for the life of the process, as GDBus keeps the vtable's info.
  static const GDBusNodeInfoPtr info(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  // The XML declares exactly one interface, so index 0 is it; adding another interface ahead of it
  // would change what this returns.
  return info->interfaces[0];
}

using Node = DbusMenu::Node;

// Numbers entries depth-first in pre-order, and each id is the node's position in nodes. Example:
// root 0 with items A, submenu S holding B, then C gives A=1, S=2, B=3, C=4. The root's children
// are {1,2,4} and S's children are {3}. nodes[parent] must already exist, which holds because
// callers start with the root in place.
void number(const std::vector<MenuEntry>& entries, std::int32_t parent, std::vector<Node>& nodes) {
  for (const MenuEntry& entry : entries) {
    const auto id = static_cast<std::int32_t>(nodes.size());
    // Indexed afresh rather than through a held reference, because the push_back calls below may
    // reallocate nodes.
    nodes[static_cast<std::size_t>(parent)].children.push_back(id);
    Node node;
    if (std::holds_alternative<Separator>(entry)) {
      node.kind = Node::Kind::Separator;
      nodes.push_back(std::move(node));
    } else if (const auto* item = std::get_if<MenuItem>(&entry)) {
      node.kind = Node::Kind::Item;
      node.label = item->label;
      node.enabled = item->enabled;
      node.item = *item;
      nodes.push_back(std::move(node));
    } else if (const auto* submenu = std::get_if<Submenu>(&entry)) {
      node.kind = Node::Kind::Submenu;
      node.label = submenu->label;
      node.enabled = submenu->enabled;
      nodes.push_back(std::move(node));
      // Recursing only after the submenu node is pushed keeps its id lower than the ids of its
      // items.
      number(submenu->items, id, nodes);
    }
  }
}

bool same_item(const std::optional<MenuItem>& a, const std::optional<MenuItem>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->id == b->id && a->accelerator == b->accelerator && a->action == b->action &&
                a->checked == b->checked);
}

// The four-iterator std::equal also requires equal lengths. Because ids are positions, equal
// vectors mean every id still names the same entry.
bool same_layout(const std::vector<Node>& a, const std::vector<Node>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Node& x, const Node& y) {
    return x.kind == y.kind && x.label == y.label && x.enabled == y.enabled &&
           same_item(x.item, y.item) && x.children == y.children;
  });
}

// Labels are read with "_" marking the access key; ours have none, so a "_" is doubled.
std::string escaped_label(const std::string& label) {
  // Example: "a_b" becomes "a__b".
  std::string escaped;
  for (char c : label) {
    if (c == '_') escaped += '_';
    escaped += c;
  }
  return escaped;
}

// The accelerator as the protocol writes it: one key combination, modifiers first.
GVariant* shortcut_of(const std::string& text) {
  std::optional<Accelerator> accelerator = parse_accelerator(text);
  // A null result makes add() in properties_of drop the shortcut property entirely.
  if (!accelerator) return nullptr;
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  if (accelerator->ctrl) g_variant_builder_add(&keys, "s", "Control");
  if (accelerator->alt) g_variant_builder_add(&keys, "s", "Alt");
  if (accelerator->shift) g_variant_builder_add(&keys, "s", "Shift");
  // Example: ctrl and shift set with key "S" gives [["Control","Shift","S"]].
  g_variant_builder_add(&keys, "s", accelerator->key.c_str());
  GVariantBuilder combinations;
  g_variant_builder_init(&combinations, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&combinations, g_variant_builder_end(&keys));
  return g_variant_builder_end(&combinations);
}

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> strings;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) strings.emplace_back(text);
  return strings;
}

}  // namespace

// nodes_ starts with one node, so id 0 is valid even before any menu is set.
DbusMenu::DbusMenu(Chosen chosen) : chosen_(std::move(chosen)), nodes_(1) {}

DbusMenu::~DbusMenu() {
  unexport();
}

bool DbusMenu::export_on(GDBusConnection* connection, const char* path) {
  // Static because GDBus keeps the vtable pointer for as long as the object stays registered.
  // There is no set_property handler, matching the read-only properties.
  static const GDBusInterfaceVTable kVTable = {on_method_call, on_get_property, nullptr, {}};
  registration_ = g_dbus_connection_register_object(connection, path, interface_info(), &kVTable,
                                                    this, nullptr, nullptr);
  if (registration_ == 0) return false;
  // Holds a reference so that unexport and set_menu can still use the connection later.
  connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
  path_ = path;
  return true;
}

void DbusMenu::unexport() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
  // Zeroing the registration makes repeated calls, including the one from the destructor, do
  // nothing.
  registration_ = 0;
  connection_.reset();
}

void DbusMenu::set_menu(const std::optional<Menu>& menu) {
  std::vector<Node> nodes(1);
  if (menu) number(menu->items(), 0, nodes);
  // An unchanged menu neither bumps the revision nor signals, so hosts are not prompted to
  // refetch.
  if (same_layout(nodes, nodes_)) return;
  nodes_ = std::move(nodes);
  // Bumped even when not exported, so a later GetLayout still reports a revision newer than any
  // earlier one.
  ++revision_;
  if (registration_ == 0) return;
  // Parent 0 tells hosts the whole tree from the root changed.
  g_dbus_connection_emit_signal(connection_.get(), nullptr, path_.c_str(), kInterface,
                                "LayoutUpdated", g_variant_new("(ui)", revision_, 0), nullptr);
}

const Node* DbusMenu::node(std::int32_t id) const {
  // Every id that arrives over the bus passes through this bounds check before nodes_ is indexed.
  if (id < 0 || static_cast<std::size_t>(id) >= nodes_.size()) return nullptr;
  return &nodes_[static_cast<std::size_t>(id)];
}

GVariant* DbusMenu::properties_of(std::int32_t id, const std::vector<std::string>& wanted) const {
  // Requires a valid id: callers check node() first, and the child ids that layout_of passes are
  // valid by construction.
  const Node& item = *node(id);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // Only what differs from the protocol's defaults (a visible, enabled, standard item).
  auto add = [&](const char* name, GVariant* value) {
    if (!value) return;
    // An empty name list means every property is wanted.
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
      // The value is still floating; sinking it and letting the pointer drop frees it instead of
      // leaking it.
      const GVariantPtr unwanted(g_variant_ref_sink(value));
      return;
    }
    g_variant_builder_add(&properties, "{sv}", name, value);
  };
  switch (item.kind) {
    case Node::Kind::Root:
      add("children-display", g_variant_new_string("submenu"));
      break;
    case Node::Kind::Separator:
      add("type", g_variant_new_string("separator"));
      break;
    case Node::Kind::Submenu:
      add("children-display", g_variant_new_string("submenu"));
      // A submenu also gets the label, enabled and shortcut properties of an item.
      [[fallthrough]];
    case Node::Kind::Item:
      add("label", g_variant_new_string(escaped_label(item.label).c_str()));
      if (!item.enabled) add("enabled", g_variant_new_boolean(FALSE));
      if (item.item && item.item->accelerator)
        add("shortcut", shortcut_of(*item.item->accelerator));
      // A present checked value makes the item a checkmark, whose state is sent as 1 or 0.
      if (item.item && item.item->checked) {
        add("toggle-type", g_variant_new_string("checkmark"));
        add("toggle-state", g_variant_new_int32(*item.item->checked ? 1 : 0));
      }
      break;
  }
  return g_variant_builder_end(&properties);
}

GVariant* DbusMenu::layout_of(std::int32_t id, std::int32_t depth,
                              const std::vector<std::string>& wanted) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // A negative depth is "all levels"; 0 is the node alone.
  if (depth != 0) {
    for (std::int32_t child : node(id)->children) {
      // Example: depth 1 from the root lists the root's children, each with depth 0, so
      // grandchildren are left out. A negative depth stays -1 all the way down.
      g_variant_builder_add(&children, "v", layout_of(child, depth < 0 ? -1 : depth - 1, wanted));
    }
  }
  // "@a{sv}" consumes the floating dictionary and "av" ends the children builder.
  return g_variant_new("(i@a{sv}av)", id, properties_of(id, wanted), &children);
}

bool DbusMenu::handle_event(std::int32_t id, const char* event) {
  const Node* target = node(id);
  // Only an unknown id fails. Events other than a click on an enabled item are accepted and
  // ignored.
  if (!target) return false;
  if (g_strcmp0(event, "clicked") == 0 && target->kind == Node::Kind::Item && target->enabled &&
      target->item) {
    // A copy: the chosen item may change the menu, and with it nodes_.
    const MenuItem item = *target->item;
    // chosen_ may call set_menu and replace nodes_, so target must not be used after this call.
    chosen_(item);
  }
  return true;
}

void DbusMenu::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  if (g_strcmp0(method, "GetLayout") == 0) {
    gint32 parent = 0, depth = 0;
    GVariant* names = nullptr;
    // "@as" yields a new reference, which the GVariantPtr on the next line releases.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    const std::vector<std::string> wanted = strings_of(GVariantPtr(names).get());
    // Checked first because layout_of dereferences node() without a test.
    if (!self->node(parent)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no menu item %d", parent);
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout_of(parent, depth, wanted)));
  } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
    GVariant* raw_ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &raw_ids, &names);
    const GVariantPtr ids(raw_ids);
    const std::vector<std::string> wanted = strings_of(GVariantPtr(names).get());
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids.get());
    gint32 id = 0;
    while (g_variant_iter_next(&iter, "i", &id)) {
      // Unknown ids are skipped silently rather than failing the whole request.
      if (self->node(id)) {
        g_variant_builder_add(&result, "(i@a{sv})", id, self->properties_of(id, wanted));
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
  } else if (g_strcmp0(method, "GetProperty") == 0) {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    GVariantPtr value;
    if (self->node(id)) {
      // Asking for just this name filters the dictionary. A property left at its default, such as
      // "enabled" on an enabled item, is absent, so it is answered with the error below.
      const GVariantPtr properties(g_variant_ref_sink(self->properties_of(id, {name})));
      // g_variant_lookup_value returns a new reference or null, and value owns it.
      value.reset(g_variant_lookup_value(properties.get(), name, nullptr));
    }
    if (!value) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", id, name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
  } else if (g_strcmp0(method, "Event") == 0) {
    gint32 id = 0;
    const char* event = nullptr;
    // Null destinations skip the data and timestamp fields.
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // Answered before the click is handled: what the click sets off may take a while.
    const std::string event_id = event;
    if (!self->node(id)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no menu item %d", id);
      return;
    }
    // A null value replies with an empty tuple, since Event has no out arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->handle_event(id, event_id.c_str());
  } else if (g_strcmp0(method, "EventGroup") == 0) {
    const GVariantPtr events(g_variant_get_child_value(parameters, 0));
    std::vector<std::pair<std::int32_t, std::string>> received;
    GVariantIter iter;
    g_variant_iter_init(&iter, events.get());
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) {
      // Copied for the same reason as in Event: the reply below releases the parameters before the
      // events are handled.
      received.emplace_back(id, event);
    }
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    for (const auto& [target, _] : received) {
      // Unknown ids are reported back; handle_event then returns false for them without effect.
      if (!self->node(target)) g_variant_builder_add(&errors, "i", target);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    // Events are handled in the order received, after the reply has gone out.
    for (const auto& [target, name] : received) self->handle_event(target, name.c_str());
  } else if (g_strcmp0(method, "AboutToShow") == 0) {
    // The snapshot is always current: nothing to fetch before showing.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
    const GVariantPtr ids(g_variant_get_child_value(parameters, 0));
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids.get());
    gint32 id = 0;
    while (g_variant_iter_next(&iter, "i", &id)) {
      if (!self->node(id)) g_variant_builder_add(&errors, "i", id);
    }
    // Nothing needs fetching before it is shown: the snapshot is always current.
    GVariant* none = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", none, g_variant_builder_end(&errors)));
  } else {
    // Reached for any method name not handled above.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError** error, gpointer) {
  if (g_strcmp0(property, "Version") == 0) return g_variant_new_uint32(3);
  if (g_strcmp0(property, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (g_strcmp0(property, "Status") == 0) return g_variant_new_string("normal");
  // An empty string array, so no icon theme folders are offered.
  if (g_strcmp0(property, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  // GDBus expects a null return together with a set error for a property it cannot supply.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace shell::gtk
