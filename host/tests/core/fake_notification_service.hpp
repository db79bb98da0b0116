// A stand-in for the desktop's notification daemon: owns
// org.freedesktop.Notifications on the session bus and records every Notify
// call. It runs on a thread and main context of its own, so a synchronous
// call from the test's thread finds it answering. Stalled, it records the
// calls and answers none of them until it is let go; failing, it answers
// each with an error.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestova::test {

// Construct it, then check owned() before relying on it: no error is raised when the bus or the
// name cannot be had. The public methods may be called from any thread and take mutex_, while all
// D-Bus work stays on the service thread.
class FakeNotificationService {
 public:
  // One Notify call as received; the replaces id and the actions are read but not kept, and a hint
  // that is absent leaves its field empty or false.
  struct Call {
    std::string appName;
    std::string appIcon;
    std::string summary;
    std::string body;
    std::optional<std::string> desktopEntry;
    std::optional<std::string> soundName;
    bool suppressSound = false;
    int expireTimeout = 0;
  };

  // Blocks until setState moves state_ off Starting, or until ten seconds pass, whichever comes
  // first.
  FakeNotificationService() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return state_ != State::Starting; });
  }

  // Queues a quit on the service context, then joins; serve() answers any calls still held, gives
  // up the name and flushes before the thread ends, so the loop and context are freed only once
  // nothing runs on them.
  ~FakeNotificationService() {
    {
      // Without a bus the loop never ran, and quitting it is harmless.
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    }
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // False while starting, and for good once the bus could not be reached or the name was lost.
  bool owned() {
    std::lock_guard lock(mutex_);
    return state_ == State::Owned;
  }

  // Returns a copy taken under the lock, so the caller can inspect it while more calls arrive.
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // While stalled, calls are recorded and left unanswered; letting go
  // answers them all.
  void stall(bool stalled) {
    // Held invocations are moved out under the lock and answered outside it; stall(true) leaves
    // any already held in place, so only stall(false) releases them.
    std::vector<GDBusMethodInvocation*> waiting;
    {
      std::lock_guard lock(mutex_);
      stalled_ = stalled;
      if (!stalled) waiting.swap(unanswered_);
    }
    for (GDBusMethodInvocation* invocation : waiting) {
      // Each answer is queued on the service context, so released replies go out from the service
      // thread like the prompt ones.
      g_main_context_invoke(
          context_,
          [](gpointer invocation) -> gboolean {
            // Released calls get ids from 1 << 20 upward, 1048577 for the first, which keeps them
            // apart from prompt answers counting from 1; the counter is static, so every instance
            // shares it and it is never reset.
            static guint32 late = 1u << 20;
            g_dbus_method_invocation_return_value(static_cast<GDBusMethodInvocation*>(invocation),
                                                  g_variant_new("(u)", ++late));
            return G_SOURCE_REMOVE;
          },
          invocation);
    }
  }

  // While set, every call is answered with the D-Bus error kFailure and this
  // message; nothing stops failing.
  static constexpr const char* kFailure = "org.freedesktop.DBus.Error.Failed";
  // Affects only calls recorded after it; a call held by stall() is still answered with a value
  // when released.
  void failWith(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
  }

  // Waits until `count` calls have come (or the time is up); all of them.
  std::vector<Call> waitForCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Returns whatever has arrived, which is fewer than `count` on timeout, so callers must check
    // the size.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  // Failed is also reached when no session bus address or connection could be had.
  enum class State { Starting, Owned, Failed };

  // Introspection data for the one Notify method; its in-arguments must stay in step with the
  // format string record() reads them with.
  static constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

  // notify_all wakes the constructor's wait; waitForCalls callers wake too and simply recheck
  // their count.
  void setState(State state) {
    std::lock_guard lock(mutex_);
    state_ = state;
    changed_.notify_all();
  }

  // How the call is answered now.
  enum class Answer { Shown, Failed, Later };
  // Runs on the service thread for each Notify. Parsing happens before the lock is taken, and the
  // borrowed "&s" strings are copied into Call while parameters is still alive. `failure` is
  // filled only when Failed is returned.
  Answer record(GVariant* parameters, GDBusMethodInvocation* invocation, std::string& failure) {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    g_autoptr(GVariantIter) actions = nullptr;
    g_autoptr(GVariant) hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    Call call{app, icon, summary, body, std::nullopt, std::nullopt, false, timeout};
    const char* text = nullptr;
    // `text` is reused for both string hints; a lookup that finds no key returns false and leaves
    // the field empty.
    if (g_variant_lookup(hints, "desktop-entry", "&s", &text)) call.desktopEntry = text;
    if (g_variant_lookup(hints, "sound-name", "&s", &text)) call.soundName = text;
    gboolean suppress = FALSE;
    if (g_variant_lookup(hints, "suppress-sound", "b", &suppress)) call.suppressSound = suppress;
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
    // Stalling is checked before failing, so a call that arrives while stalled is never answered
    // with the error.
    if (stalled_) {
      unanswered_.push_back(invocation);
      return Answer::Later;
    }
    if (failure_) {
      failure = *failure_;
      return Answer::Failed;
    }
    return Answer::Shown;
  }

  // Creates its own context and makes it thread-default before connecting, so the registered
  // object and the name callbacks dispatch on this thread's loop rather than the test thread's. It
  // opens a separate message-bus connection from the session address instead of using the
  // process's shared one.
  void serve() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, nullptr)
                : nullptr;
    guint owner = 0;
    if (!bus) {
      setState(State::Failed);
    } else {
      g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
      // Static so its address stays valid while registered; `self` is this instance. Prompt
      // answers get ids 1, 2 and so on from a static counter shared by all instances.
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer self) {
            static guint32 next = 0;
            std::string failure;
            switch (static_cast<FakeNotificationService*>(self)->record(parameters, invocation, failure)) {
              case Answer::Shown:
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++next));
                break;
              case Answer::Failed:
                g_dbus_method_invocation_return_dbus_error(invocation, kFailure, failure.c_str());
                break;
              // The invocation is left unreturned here; it waits in unanswered_ until stall(false)
              // or shutdown.
              case Answer::Later:
                break;
            }
          },
          nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      // Acquisition is asynchronous: the callbacks run on this loop and set Owned or Failed, which
      // ends the constructor's wait; losing the name later also sets Failed.
      owner = g_bus_own_name_on_connection(
          bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const char*, gpointer self) {
            static_cast<FakeNotificationService*>(self)->setState(State::Owned);
          },
          [](GDBusConnection*, const char*, gpointer self) {
            static_cast<FakeNotificationService*>(self)->setState(State::Failed);
          },
          this, nullptr);
      // Runs until the destructor's quit arrives.
      g_main_loop_run(loop_);
      // Calls still held at shutdown are answered with id 0 so their callers get a reply instead
      // of waiting.
      for (GDBusMethodInvocation* invocation : unanswered_) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 0u));
      }
      unanswered_.clear();
      g_bus_unown_name(owner);
      // Flushing after giving up the name sends pending replies and the release before the
      // connection is dropped.
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // Balances the push at the top, on both the failed and the connected path.
    g_main_context_pop_thread_default(context_);
  }

  std::thread thread_;
  // Both are created by serve() on the service thread and freed by the destructor after the join.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Starting;
  std::vector<Call> calls_;
  bool stalled_ = false;
  std::optional<std::string> failure_;
  // Invocations held while stalled; returning one hands over its reference, so each leaves this
  // list as it is answered.
  std::vector<GDBusMethodInvocation*> unanswered_;
};

}  // namespace kestova::test
