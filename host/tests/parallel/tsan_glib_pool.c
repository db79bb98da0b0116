/* Preloaded into the ThreadSanitizer build of the program for its burst of
 * parallel requests. GLib hands a task to a pool thread through a lock
 * ThreadSanitizer cannot see (a futex inside GLib, which is not
 * instrumented), so everything the main thread wrote into the task before
 * g_thread_pool_push would look unordered with what the worker reads.
 * This tells ThreadSanitizer of the hand-over that GLib makes: a release at
 * the push, an acquire when the worker function starts, on the task's
 * address. The program itself carries nothing for it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glib.h>

/* Weak: WebKit's own processes inherit the preload but not the sanitizer. */
void __tsan_acquire(void *addr) __attribute__((weak));
void __tsan_release(void *addr) __attribute__((weak));

struct wrapped {
  GFunc func;
  gpointer user_data;
};

static void start_task(gpointer data, gpointer wrapped) {
  struct wrapped *w = wrapped;
  if (__tsan_acquire) __tsan_acquire(data);
  w->func(data, w->user_data);
}

GThreadPool *g_thread_pool_new(GFunc func, gpointer user_data, gint max_threads, gboolean exclusive,
                               GError **error) {
  static GThreadPool *(*real)(GFunc, gpointer, gint, gboolean, GError **);
  if (!real) real = dlsym(RTLD_NEXT, "g_thread_pool_new");
  /* Lives as long as the pool; pools here live as long as the process. */
  struct wrapped *w = g_new(struct wrapped, 1);
  w->func = func;
  w->user_data = user_data;
  return real(start_task, w, max_threads, exclusive, error);
}

gboolean g_thread_pool_push(GThreadPool *pool, gpointer data, GError **error) {
  static gboolean (*real)(GThreadPool *, gpointer, GError **);
  if (!real) real = dlsym(RTLD_NEXT, "g_thread_pool_push");
  if (__tsan_release) __tsan_release(data);
  return real(pool, data, error);
}
