// Reading a request's body as the bridge scheme does: all of it, or nothing
// with the reason.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "glib/gobject_ptr.hpp"
#include "shell/gtk/uri_scheme_io.hpp"

// A body that gives its first part and then fails, as one whose sender went
// away half-way does.
G_DECLARE_FINAL_TYPE(KestovaBrokenBody, kestova_broken_body, KESTOVA, BROKEN_BODY, GInputStream)

struct _KestovaBrokenBody {
  GInputStream parent;
  bool partGiven;
};

G_DEFINE_TYPE(KestovaBrokenBody, kestova_broken_body, G_TYPE_INPUT_STREAM)

namespace {

constexpr char kFirstPart[] = R"({"options":{"title":"half)";

gssize readBrokenBody(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* body = KESTOVA_BROKEN_BODY(stream);
  if (!body->partGiven) {
    body->partGiven = true;
    const gsize n = std::min(count, sizeof kFirstPart - 1);
    std::memcpy(buffer, kFirstPart, n);
    return static_cast<gssize>(n);
  }
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, "the sender went away");
  return -1;
}

}  // namespace

static void kestova_broken_body_class_init(KestovaBrokenBodyClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = readBrokenBody;
}

static void kestova_broken_body_init(KestovaBrokenBody* body) { body->partGiven = false; }

namespace kestova::shell::gtk {
namespace {

glib::GObjectPtr<GInputStream> bodyOf(const std::string& text) {
  return glib::adopt(g_memory_input_stream_new_from_data(g_strdup(text.c_str()), static_cast<gssize>(text.size()), g_free));
}

TEST(RequestBody, ReadToItsEndOrNotAtAll) {
  const std::string command = R"({"options":{"title":"t","body":"b"}})";
  const std::string big(40000, 'x');  // more than one read
  struct Case {
    const char* what;
    glib::GObjectPtr<GInputStream> stream;
    std::size_t limit;
    BodyRead outcome;
    std::string body;
  };
  Case cases[] = {
      {"a whole command", bodyOf(command), 1024, BodyRead::Complete, command},
      {"an empty body", bodyOf(""), 1024, BodyRead::Complete, ""},
      {"exactly at the limit, over several reads", bodyOf(big), big.size(), BodyRead::Complete, big},
      {"one byte past the limit", bodyOf(big), big.size() - 1, BodyRead::TooLong, ""},
      // The part before the failure is not a command of its own.
      {"a read that fails after the first part",
       glib::adopt(G_INPUT_STREAM(g_object_new(kestova_broken_body_get_type(), nullptr))), 1024, BodyRead::Failed, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> body;
    EXPECT_EQ(readRequestBody(c.stream.get(), c.limit, body), c.outcome);
    EXPECT_EQ(std::string(body.begin(), body.end()), c.body);
  }
}

}  // namespace
}  // namespace kestova::shell::gtk
