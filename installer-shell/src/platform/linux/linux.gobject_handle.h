// GLib allocations and GObject references as NativeHandles.
#pragma once

#include <glib-object.h>

#include "platform/native_handle.h"

namespace installer::platform {

// A reference to any GObject (GtkWidget, WebKitWebContext, GFile, ...).
template <class T>
struct GObjectTraits {
  using Value = T*;
  static T* invalid() { return nullptr; }
  static bool is_valid(T* object) { return object != nullptr; }
  static void close(T* object) { g_object_unref(object); }
};
template <class T>
using GObjectHandle = NativeHandle<GObjectTraits<T>>;

// Memory from g_malloc: texts such as file names and URIs.
struct GCharTraits {
  using Value = gchar*;
  static gchar* invalid() { return nullptr; }
  static bool is_valid(gchar* text) { return text != nullptr; }
  static void close(gchar* text) { g_free(text); }
};
using GCharHandle = NativeHandle<GCharTraits>;

struct GErrorTraits {
  using Value = GError*;
  static GError* invalid() { return nullptr; }
  static bool is_valid(GError* error) { return error != nullptr; }
  static void close(GError* error) { g_error_free(error); }
};
using GErrorHandle = NativeHandle<GErrorTraits>;

}  // namespace installer::platform
