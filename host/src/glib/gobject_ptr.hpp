// Owners for what we hand to GLib or get from it, so that no path of ours
// forgets an unref or a delete: GLib objects, other GLib and WebKit types
// with a free function of their own, and C++ objects passed to C as user
// data. The one place for these, open to every layer.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace kestova::glib {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// For types that are not GObjects: std::unique_ptr<GMainLoop,
// FreeWith<g_main_loop_unref>>.
template <auto free>
struct FreeWith {
  template <typename T>
  void operator()(T* pointer) const {
    if (pointer) free(pointer);
  }
};

// Takes over a reference the caller already holds.
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a reference of its own (sinking a floating one).
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

// A C++ object on its way to C as user data, with the notify that deletes
// it. GLib owns it from the call that takes `data` and `destroy` together;
// until then, dropping the box deletes the object.
template <typename T>
class UserData {
 public:
  explicit UserData(std::unique_ptr<T> object) : object_(std::move(object)) {}

  T* get() const { return object_.get(); }
  // For the call that takes the notify along: ownership passes to GLib.
  gpointer release() { return object_.release(); }

  static void destroy(gpointer data) noexcept { std::unique_ptr<T> owned(static_cast<T*>(data)); }
  static void destroyClosure(gpointer data, GClosure*) noexcept { destroy(data); }

 private:
  std::unique_ptr<T> object_;
};

template <typename T, typename... Args>
UserData<T> boxUserData(Args&&... args) {
  return UserData<T>(std::make_unique<T>(std::forward<Args>(args)...));
}

}  // namespace kestova::glib
