// Runs in WebKit's web processes. Gives every frame `__SHELL_IPC__(key, argsJson)` and sends each
// call to the window together with the calling frame's URL: the window cannot tell which frame
// sent a message, and whatever the page's own scripts say about themselves could be forged.
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/call_limits.hpp"

namespace {

using shell::gtk::GCharPtr;
using shell::gtk::GErrorPtr;
using shell::gtk::GObjectPtr;

constexpr char kFunctionName[] = "__SHELL_IPC__";
constexpr char kMessageName[] = "shell.invoke";
// Bounds on what a page may pass, in UTF-16 code units, checked before anything is copied.
constexpr double kMaxKeyLength = 1024;
constexpr double kMaxArgsLength = 32 * 1024 * 1024;

// What one frame's function needs when it is called. Only weak references: the function lives
// in the page's heap, and neither the frame nor the page may be kept alive by it.
class FrameBinding {
 public:
  FrameBinding(WebKitWebPage* page, WebKitFrame* frame, JSCValue* global, JSCValue* error)
      : global_(jsc_weak_value_new(global)), error_(error ? jsc_weak_value_new(error) : nullptr) {
    g_weak_ref_init(&page_, page);
    g_weak_ref_init(&frame_, frame);
  }
  ~FrameBinding() {
    g_weak_ref_clear(&page_);
    g_weak_ref_clear(&frame_);
  }
  FrameBinding(const FrameBinding&) = delete;
  FrameBinding& operator=(const FrameBinding&) = delete;

  GObjectPtr<WebKitWebPage> page() {
    return GObjectPtr<WebKitWebPage>(static_cast<WebKitWebPage*>(g_weak_ref_get(&page_)));
  }
  GObjectPtr<WebKitFrame> frame() {
    return GObjectPtr<WebKitFrame>(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)));
  }
  // The frame still shows the document this function was made for: a function kept from an
  // earlier document must not speak for the one that replaced it. Both contexts are alive
  // while compared, and WebKit keeps one context object per live realm.
  bool current(WebKitFrame* frame) const {
    GObjectPtr<JSCValue> made_for(jsc_weak_value_get_value(global_.get()));
    GObjectPtr<JSCContext> now(
        webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default()));
    return made_for && now && jsc_value_get_context(made_for.get()) == now.get();
  }
  JSCWeakValue* error_constructor() const { return error_.get(); }

 private:
  GWeakRef page_;
  GWeakRef frame_;
  GObjectPtr<JSCWeakValue> global_;
  // The realm's own Error, taken before any page script could replace it.
  GObjectPtr<JSCWeakValue> error_;
};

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

// A page's string as UTF-8, or nothing when it cannot travel as text (an embedded NUL would cut
// it short on the way).
std::unique_ptr<std::string> text_of(JSCValue* value) {
  GBytes* raw = jsc_value_to_string_as_bytes(value);
  if (!raw) return nullptr;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(raw, &size));
  std::unique_ptr<std::string> text;
  const char* end = nullptr;
  if (!data || g_utf8_validate(data, static_cast<gssize>(size), &end)) {
    text = std::make_unique<std::string>(data ? data : "", size);
  }
  g_bytes_unref(raw);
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
  FrameBinding& binding;
  GPtrArray* args;
};

// The promise's executor: runs at once, inside the page's call.
void start_call(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto& start = *static_cast<CallStart*>(data);
  auto call = std::make_unique<PendingCall>();
  call->resolve.reset(JSC_VALUE(g_object_ref(resolve)));
  call->reject.reset(JSC_VALUE(g_object_ref(reject)));
  if (JSCWeakValue* constructor = start.binding.error_constructor()) {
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
        "__SHELL_IPC__: the command key and arguments must be valid text without NUL characters");
    return;
  }
  // Refused here, before the window's process has to take it in.
  if (std::optional<std::string> refusal = shell::call_size_refusal(*key_text, args_text->size())) {
    call->fail(refusal->c_str());
    return;
  }

  GObjectPtr<WebKitFrame> frame = start.binding.frame();
  GObjectPtr<WebKitWebPage> page = start.binding.page();
  if (!frame || !page || !start.binding.current(frame.get())) {
    call->fail("__SHELL_IPC__: this document is no longer shown");
    return;
  }
  const char* uri = webkit_frame_get_uri(frame.get());
  WebKitUserMessage* message = webkit_user_message_new(
      kMessageName, g_variant_new("(sss)", uri ? uri : "", key_text->c_str(), args_text->c_str()));
  webkit_web_page_send_message_to_view(page.get(), message, nullptr, on_reply, call.release());
}

// The page's entry point: always returns a promise, which always settles.
JSCValue* call_native(GPtrArray* args, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  CallStart start{*static_cast<FrameBinding*>(data), args};
  return jsc_value_new_promise(context, start_call, &start);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
  GObjectPtr<JSCValue> error(jsc_context_get_value(context.get(), "Error"));
  auto binding = std::make_unique<FrameBinding>(page, frame, global.get(), error.get());
  GObjectPtr<JSCValue> function(jsc_value_new_function_variadic(
      context.get(), kFunctionName, G_CALLBACK(call_native), binding.release(),
      [](gpointer data) { std::unique_ptr<FrameBinding>(static_cast<FrameBinding*>(data)); },
      JSC_TYPE_VALUE));
  // Not writable, not enumerable, not configurable: page scripts can neither replace nor hide it.
  jsc_value_object_define_property_data(global.get(), kFunctionName,
                                        static_cast<JSCValuePropertyFlags>(0), function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  // Every page, every frame, the pages' own world: where page scripts run.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
