// One RAII owner for each kind of C object the backend holds; the plain GLib ones are shared
// with the core.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>

#include "glib/glib_ptr.hpp"

namespace shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

using glib::error_out;
using glib::GBytesPtr;
using glib::GCharPtr;
using glib::GErrorPtr;
using glib::GUriPtr;
using glib::GVariantPtr;

struct GDBusNodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const {
    if (info) g_dbus_node_info_unref(info);
  }
};
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

}  // namespace shell::gtk
