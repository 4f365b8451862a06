// Runs in WebKit's web processes. Gives every frame `__SHELL_IPC__(key, argsJson)` and sends each
// call to the window together with the calling document: the window cannot tell which frame
// sent a message, and whatever the page's own scripts say about themselves could be forged.
//
// The calling document is the realm that holds the function, while its frame still shows it.
// Its URL is read from the frame's document in a script world of our own, where no page script
// runs: a frame keeps its document until a new one commits, so a load that is still pending (or
// was stopped) lends the calling page nothing. The window calls a document back by the number
// given here, and only that document hears it.
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <optional>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/call_limits.hpp"
#include "shell/page_grant.hpp"
#include "shell/utf8.hpp"
#include "web_extension/page_documents.hpp"

namespace shell::gtk::web_extension {
namespace {

constexpr char kFunctionName[] = "__SHELL_IPC__";
// The function's own member that answers whether the grant lets this document call a command.
constexpr char kAllowsName[] = "allows";
constexpr char kInvokeMessage[] = "shell.invoke";
constexpr char kCallbackMessage[] = "shell.callback";
// Bounds on what a page may pass, in UTF-16 code units, checked before anything is copied.
constexpr double kMaxKeyLength = 1024;
constexpr double kMaxArgsLength = 32 * 1024 * 1024;

// The settling functions of one call's promise, held until the window answers.
struct PendingCall {
  GObjectPtr<JSCValue> resolve;
  GObjectPtr<JSCValue> reject;
  GObjectPtr<JSCWeakValue> error_constructor;

  void fail(const char* message) const {
    JSCContext* context = jsc_value_get_context(reject.get());
    GObjectPtr<JSCValue> constructor(
        error_constructor ? jsc_weak_value_get_value(error_constructor.get()) : nullptr);
    GObjectPtr<JSCValue> error;
    if (constructor && jsc_value_is_constructor(constructor.get())) {
      error.reset(
          jsc_value_constructor_call(constructor.get(), G_TYPE_STRING, message, G_TYPE_NONE));
    }
    if (!error) error.reset(jsc_value_new_string(context, message));
    GObjectPtr<JSCValue> ignored(
        jsc_value_function_call(reject.get(), JSC_TYPE_VALUE, error.get(), G_TYPE_NONE));
  }

  void succeed(const char* json) const {
    JSCContext* context = jsc_value_get_context(resolve.get());
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(context, json));
    if (!value) {
      fail("__SHELL_IPC__: the answer is not valid JSON");
      return;
    }
    GObjectPtr<JSCValue> ignored(
        jsc_value_function_call(resolve.get(), JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
  }
};

// The length of a string argument, read before it is converted: a page may pass anything.
double string_length(JSCValue* value) {
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
  return length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : -1;
}

// A page's string as UTF-8, or nothing when it cannot travel whole as text: an embedded NUL
// would cut it short on the way, and a lone surrogate has no UTF-8 form (the conversion stops
// there, and what follows would silently be dropped).
std::unique_ptr<std::string> text_of(JSCValue* value) {
  const GBytesPtr raw(jsc_value_to_string_as_bytes(value));
  if (!raw) return nullptr;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(raw.get(), &size));
  std::unique_ptr<std::string> text;
  const char* end = nullptr;
  if (!data || g_utf8_validate(data, static_cast<gssize>(size), &end)) {
    text = std::make_unique<std::string>(data ? data : "", size);
  }
  if (text && !utf8::converts_whole(*text, string_length(value))) return nullptr;
  return text;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (!reply) {
    const std::string message = std::string("__SHELL_IPC__: no answer from the window: ") +
                                (error ? error->message : "unknown error");
    call->fail(message.c_str());
    return;
  }
  GVariant* answer = webkit_user_message_get_parameters(reply.get());
  if (!answer || !g_variant_is_of_type(answer, G_VARIANT_TYPE("(bs)"))) {
    call->fail("__SHELL_IPC__: malformed answer from the window");
    return;
  }
  gboolean ok = FALSE;
  const char* payload = nullptr;
  g_variant_get(answer, "(b&s)", &ok, &payload);
  if (ok) {
    call->succeed(payload);
  } else {
    call->fail(payload);
  }
}

struct CallStart {
  Document& document;
  GPtrArray* args;
  // Set when the document is no longer shown (a function kept from it was called).
  bool gone = false;
};

constexpr char kNoLongerShown[] = "__SHELL_IPC__: this document is no longer shown";

// The event loop of a document that its frame no longer shows may never run again (measured: a
// pop-up's first about:blank document, once the pop-up went on to another page), and reactions
// to a promise of its realm would wait there for ever. So the promise's `then` also hands the
// refusal to a promise of the realm that reacts: the realm of the reaction's own functions.
constexpr char kGoneThen[] = R"((function (promise, message, Error) {
  const error = new Error(message);
  Object.defineProperty(promise, 'then', { value: function then(onFulfilled, onRejected) {
    const handler = typeof onRejected === 'function' ? onRejected : onFulfilled;
    if (typeof handler !== 'function') return promise;
    return handler.constructor('return Promise')().reject(error).then(onFulfilled, onRejected);
  } });
}))";

void answer_elsewhere(JSCValue* promise, Document& document) {
  JSCContext* context = jsc_value_get_context(promise);
  GObjectPtr<JSCValue> attach(jsc_context_evaluate(context, kGoneThen, -1));
  JSCWeakValue* weak_error = document.error_constructor();
  GObjectPtr<JSCValue> error(weak_error ? jsc_weak_value_get_value(weak_error) : nullptr);
  if (attach && error && jsc_value_is_function(attach.get())) {
    GObjectPtr<JSCValue> ignored(jsc_value_function_call(attach.get(), JSC_TYPE_VALUE, promise,
                                                         G_TYPE_STRING, kNoLongerShown,
                                                         JSC_TYPE_VALUE, error.get(), G_TYPE_NONE));
  }
  jsc_context_clear_exception(context);
}

// The promise's executor: runs at once, inside the page's call.
void start_call(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto& start = *static_cast<CallStart*>(data);
  auto call = std::make_unique<PendingCall>();
  call->resolve.reset(JSC_VALUE(g_object_ref(resolve)));
  call->reject.reset(JSC_VALUE(g_object_ref(reject)));
  if (JSCWeakValue* constructor = start.document.error_constructor()) {
    call->error_constructor.reset(JSC_WEAK_VALUE(g_object_ref(constructor)));
  }

  JSCValue* key = start.args->len > 0 ? static_cast<JSCValue*>(start.args->pdata[0]) : nullptr;
  JSCValue* args = start.args->len > 1 ? static_cast<JSCValue*>(start.args->pdata[1]) : nullptr;
  if (!key || !jsc_value_is_string(key)) {
    call->fail("__SHELL_IPC__: the command key must be a string");
    return;
  }
  if (string_length(key) > kMaxKeyLength) {
    call->fail("__SHELL_IPC__: the command key is too long");
    return;
  }
  // No arguments at all is an empty argument object.
  const bool no_args = !args || jsc_value_is_undefined(args);
  if (!no_args && !jsc_value_is_string(args)) {
    call->fail("__SHELL_IPC__: the arguments must be a JSON string");
    return;
  }
  if (!no_args && string_length(args) > kMaxArgsLength) {
    call->fail("__SHELL_IPC__: the arguments are too long");
    return;
  }
  std::unique_ptr<std::string> key_text = text_of(key);
  std::unique_ptr<std::string> args_text =
      no_args ? std::make_unique<std::string>("{}") : text_of(args);
  if (!key_text || !args_text) {
    call->fail(
        "__SHELL_IPC__: the command key and arguments must be well-formed text without NUL "
        "characters");
    return;
  }
  // Refused here, before the window's process has to take it in.
  if (std::optional<std::string> refusal = shell::call_size_refusal(*key_text, args_text->size())) {
    call->fail(refusal->c_str());
    return;
  }

  std::optional<Document::Shown> shown = start.document.shown();
  if (!shown) {
    call->fail(kNoLongerShown);
    start.gone = true;
    return;
  }
  WebKitUserMessage* message = webkit_user_message_new(
      kInvokeMessage, g_variant_new("(tsss)", start.document.id(), shown->url.c_str(),
                                    key_text->c_str(), args_text->c_str()));
  webkit_web_page_send_message_to_view(shown->page.get(), message, nullptr, on_reply,
                                       call.release());
}

using DocumentRef = std::shared_ptr<Document>;

DocumentRef& document_of(gpointer data) {
  return *static_cast<DocumentRef*>(data);
}

// The page's entry point: always returns a promise, which always settles. The promise is made in
// the function's own realm, named outright: an object of the document its frame shows now must
// never reach a caller of another site.
JSCValue* call_native(GPtrArray* args, gpointer data) {
  Document& document = *document_of(data);
  GObjectPtr<JSCValue> global = document.global();
  if (!global) return nullptr;
  CallStart start{document, args};
  JSCValue* promise =
      jsc_value_new_promise(jsc_value_get_context(global.get()), start_call, &start);
  if (promise && start.gone) answer_elsewhere(promise, document);
  return promise;
}

// __SHELL_IPC__.allows(key): whether the grant lets this document call `key`, answered here at
// once for the document's own URL, so that what the page's scripts report about a permission
// (the web Notification's, for one) is what the window would answer.
gboolean allows(GPtrArray* args, gpointer data) {
  JSCValue* key = args->len > 0 ? static_cast<JSCValue*>(args->pdata[0]) : nullptr;
  if (!key || !jsc_value_is_string(key) || string_length(key) > kMaxKeyLength) return FALSE;
  std::unique_ptr<std::string> key_text = text_of(key);
  if (!key_text) return FALSE;
  return document_of(data)->allows(*key_text) ? TRUE : FALSE;
}

void free_document_ref(gpointer data) {
  delete static_cast<DocumentRef*>(data);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  auto& process = *static_cast<ProcessState*>(data);
  GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
  GObjectPtr<JSCValue> error(jsc_context_get_value(context.get(), "Error"));
  DocumentRef document =
      PageDocuments::of(page).add(process, page, frame, global.get(), error.get());

  GObjectPtr<JSCValue> function(jsc_value_new_function_variadic(
      context.get(), kFunctionName, G_CALLBACK(call_native), new DocumentRef(document),
      free_document_ref, JSC_TYPE_VALUE));
  GObjectPtr<JSCValue> allows_function(jsc_value_new_function_variadic(
      context.get(), kAllowsName, G_CALLBACK(allows), new DocumentRef(document), free_document_ref,
      G_TYPE_BOOLEAN));
  // Not writable, not enumerable, not configurable: page scripts can neither replace nor hide it.
  jsc_value_object_define_property_data(
      function.get(), kAllowsName, static_cast<JSCValuePropertyFlags>(0), allows_function.get());
  jsc_value_object_define_property_data(global.get(), kFunctionName,
                                        static_cast<JSCValuePropertyFlags>(0), function.get());
}

// The window calls back one document: (document, callback, payload JSON). The reply says
// whether it heard it, or that it is gone for good, so that the window drops what it registered.
gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer page_documents) {
  if (g_strcmp0(webkit_user_message_get_name(message), kCallbackMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  const char* outcome = "gone";
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(txs)"))) {
    guint64 id = 0;
    gint64 callback = 0;
    const char* payload = nullptr;
    g_variant_get(parameters, "(tx&s)", &id, &callback, &payload);
    outcome =
        to_text(static_cast<PageDocuments*>(page_documents)->call_back(id, callback, payload));
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kCallbackMessage, g_variant_new_string(outcome)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message),
                   &PageDocuments::of(page));
}

}  // namespace
}  // namespace shell::gtk::web_extension

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  using namespace shell::gtk::web_extension;
  // Lives as long as the process: every page's documents point to it.
  auto* process = new ProcessState(user_data);
  g_object_set_data_full(G_OBJECT(extension), "shell-process-state", process,
                         [](gpointer data) { delete static_cast<ProcessState*>(data); });
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  // Every page, every frame, the pages' own world: where page scripts run.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), process);
}
