#include "gtk_page_recovery.hpp"

#include "gobject_ptr.hpp"
#include "gtk_backend.hpp"
#include "gtk_window.hpp"

namespace shell::gtk {
namespace {

constexpr gint kReloadResponse = 1;

// The errors after which the web view shows no error page of its own: the load was replaced or
// handed elsewhere, and what is shown is still a page of the user's.
bool shows_error_page(const GError* error) {
  return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
         !g_error_matches(error, WEBKIT_POLICY_ERROR,
                          WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
         !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

}  // namespace

void PageRecovery::attach(WebKitWebView* view, GtkBox* box) {
  view_ = view;
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);

  notice_ = gtk_info_bar_new_with_buttons("Reload", kReloadResponse, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(notice_), GTK_MESSAGE_WARNING);
  GtkWidget* text = gtk_label_new("This page stopped working.");
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(notice_))), text);
  gtk_widget_show(text);
  g_signal_connect(notice_, "response", G_CALLBACK(on_notice_response), this);
  gtk_widget_set_no_show_all(notice_, TRUE);
  gtk_box_pack_start(box, notice_, FALSE, FALSE, 0);
}

void PageRecovery::detach() {
  if (answer_timer_) g_source_remove(answer_timer_);
  answer_timer_ = 0;
  instead_ = nullptr;
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (notice_) g_signal_handlers_disconnect_by_data(notice_, this);
  view_ = nullptr;
  notice_ = nullptr;
}

bool PageRecovery::runs_scripts() const {
  return view_ && !ended_ && !hung_ && failed_uri_.empty() &&
         webkit_web_view_get_is_web_process_responsive(view_);
}

Status PageRecovery::eval_or(std::string_view script, Callback<void()> instead) {
  if (!view_) return make_error("the window is gone");
  if (!runs_scripts()) {
    instead();
    return {};
  }
  // The newest request is the one carried out when the page does not answer.
  instead_ = std::move(instead);
  if (answer_timer_) g_source_remove(answer_timer_);
  answer_timer_ = g_timeout_add(
      kAnswerTimeoutMs,
      [](gpointer self) -> gboolean {
        static_cast<PageRecovery*>(self)->answer_timer_ = 0;
        static_cast<PageRecovery*>(self)->hung();
        return G_SOURCE_REMOVE;
      },
      this);
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_script_done, &backend_);
  return {};
}

void PageRecovery::on_script_done(GObject* view, GAsyncResult* result, gpointer backend) {
  GErrorPtr error;
  const GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error_out(error)));
  // A script that threw was still run: the page answers. A web process that ended answers no
  // more, and its end is reported on its own.
  if (error && error->domain != WEBKIT_JAVASCRIPT_ERROR) return;
  // The window may have gone while the script ran.
  if (auto window = static_cast<GtkBackend*>(backend)->window_for(WEBKIT_WEB_VIEW(view))) {
    window->recovery().answered();
  }
}

void PageRecovery::answered() {
  if (answer_timer_) g_source_remove(answer_timer_);
  answer_timer_ = 0;
  instead_ = nullptr;
}

void PageRecovery::hung() {
  hung_ = true;
  Callback<void()> instead = std::move(instead_);
  instead_ = nullptr;
  if (instead) instead();
}

void PageRecovery::prepare_native_load() {
  if (answer_timer_) g_source_remove(answer_timer_);
  answer_timer_ = 0;
  instead_ = nullptr;
  if (hung_ || !webkit_web_view_get_is_web_process_responsive(view_)) {
    // A page in an endless loop never handles the load request: its process goes, and the load
    // starts a new one.
    ending_on_purpose_ = true;
    webkit_web_view_terminate_web_process(view_);
    ending_on_purpose_ = false;
  }
  ended_ = false;
  hung_ = false;
  error_page_pending_ = false;
  show_notice(false);
}

void PageRecovery::reload() {
  if (!view_) return;
  const std::string failed = std::move(failed_uri_);
  failed_uri_.clear();
  prepare_native_load();
  // The error page of a failed load would only load itself again.
  if (!failed.empty()) {
    webkit_web_view_load_uri(view_, failed.c_str());
  } else {
    webkit_web_view_reload(view_);
  }
}

void PageRecovery::load(const std::string& uri) {
  if (!view_) return;
  failed_uri_.clear();
  prepare_native_load();
  webkit_web_view_load_uri(view_, uri.c_str());
}

void PageRecovery::show_notice(bool shown) {
  if (!notice_) return;
  gtk_widget_set_no_show_all(notice_, !shown);
  if (shown) {
    gtk_widget_show_all(notice_);
  } else {
    gtk_widget_hide(notice_);
  }
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  // Pages that shared a process ended for another window's reload end here too.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->ending_on_purpose_) return;
  self->ended_ = true;
  if (self->answer_timer_) g_source_remove(self->answer_timer_);
  self->answer_timer_ = 0;
  // A request that waited on the page is carried out now.
  Callback<void()> instead = std::move(self->instead_);
  self->instead_ = nullptr;
  self->show_notice(true);
  if (instead) instead();
}

gboolean PageRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  if (shows_error_page(error) && uri) {
    self->failed_uri_ = uri;
    self->error_page_pending_ = true;
  }
  return FALSE;  // the web view shows its error page
}

void PageRecovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The first commit after a failure is the error page's; any later one is a page of the user's.
  if (self->error_page_pending_) {
    self->error_page_pending_ = false;
  } else {
    self->failed_uri_.clear();
  }
}

void PageRecovery::on_notice_response(GtkInfoBar*, gint response, gpointer data) {
  if (response == kReloadResponse) static_cast<PageRecovery*>(data)->reload();
}

}  // namespace shell::gtk
