// The documents of a web process that the window knows by number: each realm of each frame that
// got the page function. Only weak references to the page, the frame and the realm: the
// functions live in the page's heap, and neither the frame nor the page may be kept alive by
// them.
#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gobject_ptr.hpp"
#include "shell/page_grant.hpp"

namespace shell::gtk::web_extension {

// What every document of the process shares: a script world of our own, in which no page script
// runs, and the part of the grant that pages may ask about (handed over by the window when the
// process starts).
class ProcessState {
 public:
  explicit ProcessState(const GVariant* user_data);

  WebKitScriptWorld* world() const { return world_.get(); }
  const acl::PageGrant& grant() const { return grant_; }

 private:
  GObjectPtr<WebKitScriptWorld> world_;
  acl::PageGrant grant_;
};

enum class CallbackOutcome {
  kDelivered,
  // The document exists but its frame shows another one (a page kept for going back, say).
  kHidden,
  // The document, or its frame, no longer exists.
  kGone,
};
const char* to_text(CallbackOutcome outcome);

class Document {
 public:
  Document(std::uint64_t id, const ProcessState& process, WebKitWebPage* page, WebKitFrame* frame,
           JSCValue* global, JSCValue* error);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::uint64_t id() const { return id_; }
  // The realm's global object: alive as long as one of the realm's functions is.
  GObjectPtr<JSCValue> global() const;
  // The realm's own Error, taken before any page script could replace it.
  JSCWeakValue* error_constructor() const { return error_.get(); }

  struct Shown {
    GObjectPtr<WebKitWebPage> page;
    // The URL of the document the frame shows now, which is this one.
    std::string url;
  };
  // Where the document is, while its frame still shows it; a function kept from an earlier
  // document must not speak for the one that replaced it.
  std::optional<Shown> shown();
  // Whether the grant lets this document call `key`: nothing for a document no longer shown.
  bool allows(std::string_view key);
  // Calls the page-side core's callback `callback` with the JSON `payload`, in this document only.
  CallbackOutcome call_back(std::int64_t callback, const char* payload);

 private:
  bool current(WebKitFrame* frame, JSCValue* global) const;

  std::uint64_t id_;
  const ProcessState& process_;
  GWeakRef page_;
  GWeakRef frame_;
  GObjectPtr<JSCWeakValue> global_;
  GObjectPtr<JSCWeakValue> error_;
};

// The documents of one page, by number; kept as data of the page, and gone with it.
class PageDocuments {
 public:
  static PageDocuments& of(WebKitWebPage* page);

  // A document for a realm that has just been made, under a number not used before.
  std::shared_ptr<Document> add(const ProcessState& process, WebKitWebPage* page,
                                WebKitFrame* frame, JSCValue* global, JSCValue* error);
  CallbackOutcome call_back(std::uint64_t id, std::int64_t callback, const char* payload);

 private:
  std::unordered_map<std::uint64_t, std::weak_ptr<Document>> documents_;
};

}  // namespace shell::gtk::web_extension
