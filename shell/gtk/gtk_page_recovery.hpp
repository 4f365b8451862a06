// A window's way back when its page cannot help: its web process ended or hangs, or its load
// failed. The page's own scripts stay the way for a live page; these load natively instead.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/callback.hpp"
#include "shell/result.hpp"

namespace shell::gtk {

class GtkBackend;

class PageRecovery {
 public:
  explicit PageRecovery(GtkBackend& backend) : backend_(backend) {}
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;
  ~PageRecovery() { detach(); }

  // Follows the web view's process and loads; the notice that a page stopped goes into `box`.
  void attach(WebKitWebView* view, GtkBox* box);
  // The widgets are going: nothing more is followed.
  void detach();

  // Runs `script` in the page, or `instead` when the page cannot run it now or does not answer
  // within kAnswerTimeoutMs.
  Status eval_or(std::string_view script, Callback<void()> instead);
  // Native loads, in a new web process when the old one ended or hangs.
  void reload();
  void load(const std::string& uri);

 private:
  // A page that does not run a one-line script in this time is taken as hung; Reload then ends
  // its process rather than wait on it.
  static constexpr unsigned kAnswerTimeoutMs = 1000;

  bool runs_scripts() const;
  // The page finished a script: it answers.
  void answered();
  void hung();
  // Ends a hung process and forgets every fault, before a native load.
  void prepare_native_load();
  void show_notice(bool shown);

  static void on_script_done(GObject* view, GAsyncResult* result, gpointer backend);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_notice_response(GtkInfoBar*, gint response, gpointer self);

  GtkBackend& backend_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* notice_ = nullptr;
  // The web process ended other than by our own hand.
  bool ended_ = false;
  // The page did not answer in time.
  bool hung_ = false;
  // Set while this view's process is ended on purpose, to be loaded again at once.
  bool ending_on_purpose_ = false;
  // The address whose load failed, while the web view shows its error page.
  std::string failed_uri_;
  // The error page's own load is still to commit.
  bool error_page_pending_ = false;
  guint answer_timer_ = 0;
  Callback<void()> instead_;
};

}  // namespace shell::gtk
