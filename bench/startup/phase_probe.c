/* Start-up phases as the program under measurement passes them, for bench/startup: loaded with
 * LD_PRELOAD into the program (not into the processes it starts), it appends
 * "<phase> <CLOCK_MONOTONIC ns>" lines to the file named by ZIRU_BENCH_PHASES:
 *   gtk-ready      gtk_init_check or gtk_init has returned
 *   load-issued    the first webkit_web_view_load_uri call
 *   window-shown   the first top-level window is mapped on the screen (its map-event)
 * The same probe goes into every program compared, so that its own small cost is the same.
 * It is not linked with GTK: the launcher that execs the program loads it too, and must not pay
 * for GTK; its GTK calls bind lazily to the program's GTK. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static int out_fd = -1;
static char out_path[4096];

static void mark(const char* phase) {
  if (out_fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  int n = snprintf(line, sizeof line, "%s %lld\n", phase,
                   (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  if (n > 0) (void)!write(out_fd, line, (size_t)n);
}

__attribute__((constructor)) static void probe_start(void) {
  const char* path = getenv("ZIRU_BENCH_PHASES");
  if (path) snprintf(out_path, sizeof out_path, "%s", path);
}

static gboolean on_map_event(GSignalInvocationHint* hint, guint n, const GValue* values,
                             gpointer data) {
  (void)hint, (void)n, (void)data;
  GObject* widget = g_value_get_object(&values[0]);
  if (!GTK_IS_WINDOW(widget) ||
      gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL) {
    return TRUE;
  }
  mark("window-shown");
  return FALSE; /* the first one is enough */
}

static void gtk_ready(void) {
  /* The web engine initialises GTK again on its own: only the program's first call counts. */
  static gboolean ready = FALSE;
  if (ready) return;
  ready = TRUE;
  if (out_path[0]) out_fd = open(out_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  /* The processes the program starts from here on (the web engine's) run without the probe. */
  unsetenv("LD_PRELOAD");
  unsetenv("ZIRU_BENCH_PHASES");
  mark("gtk-ready");
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, on_map_event, NULL,
                             NULL);
}

gboolean gtk_init_check(int* argc, char*** argv) {
  gboolean (*real)(int*, char***) = (gboolean(*)(int*, char***))dlsym(RTLD_NEXT, "gtk_init_check");
  gboolean done = real(argc, argv);
  if (done) gtk_ready();
  return done;
}

void gtk_init(int* argc, char*** argv) {
  void (*real)(int*, char***) = (void (*)(int*, char***))dlsym(RTLD_NEXT, "gtk_init");
  real(argc, argv);
  gtk_ready();
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static gboolean issued = FALSE;
  void (*real)(WebKitWebView*, const gchar*) =
      (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  if (!issued) mark("load-issued");
  issued = TRUE;
  real(view, uri);
}
