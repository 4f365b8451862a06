// The page-side API scripts, run in a real JavaScript engine (the one the web view embeds): the
// core script defines the global API object, and the notification, URL-opener and window-state
// scripts attach to it, or do nothing at all where it is missing.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/page_scripts.hpp"

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using OwnedString = std::unique_ptr<char, GFree>;

// Stands in for the browser parts the scripts touch: `window` is the global object, and the
// Notification script extends EventTarget and makes Events. Nothing named like an API object.
constexpr std::string_view kPagePrelude = R"(
  globalThis.window = globalThis;
  globalThis.EventTarget = class EventTarget { dispatchEvent() { return true; } };
  globalThis.Event = class Event { constructor(type) { this.type = type; } };
)";

// A fresh global object, like a new document's, with the prelude run in it.
class Page {
 public:
  Page() : context_(jsc_context_new()) { EXPECT_EQ(run(kPagePrelude), ""); }

  // Runs a script; "" when it ran to its end, else the exception it threw.
  std::string run(std::string_view script) {
    jsc_context_clear_exception(context_.get());
    Owned<JSCValue> ignored(
        jsc_context_evaluate(context_.get(), script.data(), static_cast<gssize>(script.size())));
    JSCException* exception = jsc_context_get_exception(context_.get());
    if (exception == nullptr) return "";
    OwnedString report(jsc_exception_report(exception));
    return report ? report.get() : "an exception without a report";
  }

  // The value of an expression, as JSON text.
  std::string json(std::string_view expression) {
    const std::string script = "JSON.stringify(" + std::string(expression) + ")";
    jsc_context_clear_exception(context_.get());
    Owned<JSCValue> value(jsc_context_evaluate(context_.get(), script.data(),
                                               static_cast<gssize>(script.size())));
    JSCException* exception = jsc_context_get_exception(context_.get());
    if (exception != nullptr) {
      OwnedString report(jsc_exception_report(exception));
      ADD_FAILURE() << expression << " threw: " << (report ? report.get() : "");
      return "";
    }
    if (!jsc_value_is_string(value.get())) return "undefined";
    OwnedString text(jsc_value_to_string(value.get()));
    return text.get();
  }

 private:
  Owned<JSCContext> context_;
};

// Every own property of the global object, sorted, as JSON text.
constexpr std::string_view kGlobalNames = "Object.getOwnPropertyNames(globalThis).sort()";

constexpr const char* kNamespaces[] = {"notification", "opener", "windowState"};

TEST(PageScripts, WithoutTheCoreScriptTheOthersDoNothing) {
  const std::span<const std::string_view> scripts = shell::js::page_api_scripts();
  ASSERT_EQ(scripts.size(), 4u);
  for (std::size_t i = 1; i < scripts.size(); ++i) {
    SCOPED_TRACE("script " + std::to_string(i + 1) + " alone");
    Page page;
    const std::string before = page.json(kGlobalNames);
    EXPECT_EQ(page.run(scripts[i]), "");
    EXPECT_EQ(page.json(kGlobalNames), before) << "the script left something in the page";
  }
  SCOPED_TRACE("scripts 2 to 4 in order");
  Page page;
  const std::string before = page.json(kGlobalNames);
  for (std::size_t i = 1; i < scripts.size(); ++i) EXPECT_EQ(page.run(scripts[i]), "");
  EXPECT_EQ(page.json(kGlobalNames), before);
  EXPECT_EQ(page.json("typeof window.__SHELL__"), "\"undefined\"");
}

TEST(PageScripts, AfterTheCoreScriptEachAttachesItsNamespace) {
  const std::span<const std::string_view> scripts = shell::js::page_api_scripts();
  ASSERT_EQ(scripts.size(), 4u);
  Page page;
  EXPECT_EQ(page.json("typeof window.__SHELL__"), "\"undefined\"");
  ASSERT_EQ(page.run(scripts[0]), "");
  EXPECT_EQ(page.json("typeof window.__SHELL__.core.invoke"), "\"function\"");
  for (const char* name : kNamespaces) {
    EXPECT_EQ(page.json(std::string("window.__SHELL__.") + name), "undefined") << name;
  }
  for (std::size_t i = 1; i < scripts.size(); ++i) {
    EXPECT_EQ(page.run(scripts[i]), "") << "script " << i + 1;
  }
  for (const char* name : kNamespaces) {
    SCOPED_TRACE(name);
    const std::string property = std::string("Object.getOwnPropertyDescriptor(window.__SHELL__, '") +
                                 name + "')";
    EXPECT_EQ(page.json(property + ".writable"), "false");
    EXPECT_EQ(page.json(property + ".configurable"), "false");
    EXPECT_EQ(page.json("typeof " + property + ".value"), "\"object\"");
  }
  EXPECT_EQ(page.json("typeof window.__SHELL__.opener.openUrl"), "\"function\"");
  EXPECT_EQ(page.json("typeof window.__SHELL__.windowState.saveWindowState"), "\"function\"");
  // No bridge here to say what the grant allows: the page is told "denied", never "granted".
  EXPECT_EQ(page.json("window.Notification.permission"), "\"denied\"");
}

}  // namespace
