#include "web_extension/page_documents.hpp"

#include <nlohmann/json.hpp>

namespace shell::gtk::web_extension {
namespace {

constexpr char kPageDocumentsKey[] = "shell-page-documents";

// The grant's part for pages, as the window describes it in JSON; nothing when it is missing.
acl::PageGrant grant_from(const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) return {};
  const nlohmann::json description =
      nlohmann::json::parse(g_variant_get_string(data, nullptr), nullptr, false);
  Result<acl::PageGrant> grant = acl::PageGrant::parse(description);
  return grant ? std::move(grant.value()) : acl::PageGrant();
}

// A number no other document of any process is likely to have: a view that changes processes
// must not reach a document of the new process with a number of the old one.
std::uint64_t random_id() {
  return (static_cast<std::uint64_t>(g_random_int()) << 32) | g_random_int();
}

// The URL of the document that the frame shows, read in our own script world: the page's own
// scripts can change neither `document` nor its `URL` there.
std::string committed_url(WebKitFrame* frame, WebKitScriptWorld* world) {
  GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return {};
  GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
  GObjectPtr<JSCValue> document(jsc_value_object_get_property(global.get(), "document"));
  GObjectPtr<JSCValue> url(document && jsc_value_is_object(document.get())
                               ? jsc_value_object_get_property(document.get(), "URL")
                               : nullptr);
  std::string text;
  if (url && jsc_value_is_string(url.get())) {
    GCharPtr value(jsc_value_to_string(url.get()));
    if (value) text = value.get();
  }
  jsc_context_clear_exception(context.get());
  return text;
}

// A member of `object` that is itself an object (or function), or nothing.
GObjectPtr<JSCValue> member(JSCValue* object, const char* name) {
  if (!object || !jsc_value_is_object(object)) return nullptr;
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_object(value.get())) return nullptr;
  return value;
}

}  // namespace

ProcessState::ProcessState(const GVariant* user_data)
    : world_(webkit_script_world_new()), grant_(grant_from(user_data)) {}

const char* to_text(CallbackOutcome outcome) {
  switch (outcome) {
    case CallbackOutcome::kDelivered:
      return "delivered";
    case CallbackOutcome::kHidden:
      return "hidden";
    case CallbackOutcome::kGone:
      break;
  }
  return "gone";
}

Document::Document(std::uint64_t id, const ProcessState& process, WebKitWebPage* page,
                   WebKitFrame* frame, JSCValue* global, JSCValue* error)
    : id_(id),
      process_(process),
      global_(jsc_weak_value_new(global)),
      error_(error ? jsc_weak_value_new(error) : nullptr) {
  g_weak_ref_init(&page_, page);
  g_weak_ref_init(&frame_, frame);
}

Document::~Document() {
  g_weak_ref_clear(&page_);
  g_weak_ref_clear(&frame_);
}

GObjectPtr<JSCValue> Document::global() const {
  return GObjectPtr<JSCValue>(jsc_weak_value_get_value(global_.get()));
}

// Both contexts are alive while compared, and WebKit keeps one context object per live realm.
bool Document::current(WebKitFrame* frame, JSCValue* global) const {
  GObjectPtr<JSCContext> now(
      webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default()));
  return now && jsc_value_get_context(global) == now.get();
}

std::optional<Document::Shown> Document::shown() {
  GObjectPtr<WebKitWebPage> page(static_cast<WebKitWebPage*>(g_weak_ref_get(&page_)));
  GObjectPtr<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)));
  GObjectPtr<JSCValue> global(jsc_weak_value_get_value(global_.get()));
  if (!page || !frame || !global || !current(frame.get(), global.get())) return std::nullopt;
  return Shown{std::move(page), committed_url(frame.get(), process_.world())};
}

bool Document::allows(std::string_view key) {
  std::optional<Shown> where = shown();
  return where && process_.grant().allows(key, where->url);
}

CallbackOutcome Document::call_back(std::int64_t callback, const char* payload) {
  GObjectPtr<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)));
  GObjectPtr<JSCValue> global(jsc_weak_value_get_value(global_.get()));
  if (!frame || !global) return CallbackOutcome::kGone;
  if (!current(frame.get(), global.get())) return CallbackOutcome::kHidden;
  // The page-side core's runCallback: a member of a frozen object under a property of the
  // window that nothing can replace once the core has defined it.
  GObjectPtr<JSCValue> api = member(global.get(), "__SHELL__");
  GObjectPtr<JSCValue> core = member(api.get(), "core");
  GObjectPtr<JSCValue> run = member(core.get(), "runCallback");
  if (!run || !jsc_value_is_function(run.get())) return CallbackOutcome::kDelivered;
  JSCContext* context = jsc_value_get_context(global.get());
  GObjectPtr<JSCValue> number(jsc_value_new_number(context, static_cast<double>(callback)));
  GObjectPtr<JSCValue> value(jsc_value_new_from_json(context, payload));
  if (value) {
    GObjectPtr<JSCValue> ignored(jsc_value_function_call(run.get(), JSC_TYPE_VALUE, number.get(),
                                                         JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
  }
  // An exception of the page's callback is the page's own business.
  jsc_context_clear_exception(context);
  return CallbackOutcome::kDelivered;
}

PageDocuments& PageDocuments::of(WebKitWebPage* page) {
  auto* documents =
      static_cast<PageDocuments*>(g_object_get_data(G_OBJECT(page), kPageDocumentsKey));
  if (!documents) {
    documents = new PageDocuments();
    g_object_set_data_full(G_OBJECT(page), kPageDocumentsKey, documents,
                           [](gpointer data) { delete static_cast<PageDocuments*>(data); });
  }
  return *documents;
}

std::shared_ptr<Document> PageDocuments::add(const ProcessState& process, WebKitWebPage* page,
                                             WebKitFrame* frame, JSCValue* global,
                                             JSCValue* error) {
  std::erase_if(documents_, [](const auto& entry) { return entry.second.expired(); });
  std::uint64_t id = random_id();
  while (id == 0 || documents_.contains(id)) id = random_id();
  auto document = std::make_shared<Document>(id, process, page, frame, global, error);
  documents_.emplace(id, document);
  return document;
}

CallbackOutcome PageDocuments::call_back(std::uint64_t id, std::int64_t callback,
                                         const char* payload) {
  auto found = documents_.find(id);
  std::shared_ptr<Document> document = found == documents_.end() ? nullptr : found->second.lock();
  if (!document) return CallbackOutcome::kGone;
  return document->call_back(callback, payload);
}

}  // namespace shell::gtk::web_extension
