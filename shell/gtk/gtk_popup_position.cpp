/*
 * Wraps window.open in every frame of a web view so that a features string naming only one of left
 * and top (or screenX, screenY) loses both before WebKit sees it. A page that names both, or
 * neither, passes its features through unchanged, and so does a call with fewer than three
 * arguments or undefined features. add_popup_position_script installs the wrapper on a content
 * manager, so it reaches only the web views built with that manager.
 */
#include "gtk_popup_position.hpp"

#include "webkit_ptr.hpp"

namespace shell::gtk {
namespace {

// The features are tokenized as https://html.spec.whatwg.org/#concept-window-open-features-tokenize
// does; when exactly one of "left" and "top" (or their aliases screenX, screenY) is there, the
// features go on without it, names normalized, every other feature as it was.
constexpr char kScript[] = R"js((() => {
  'use strict';
  const open = window.open;
  const isSeparator = (c) => c === '=' || c === ',' || c === ' ' || c === '\t' || c === '\n' ||
                             c === '\f' || c === '\r';
  const aliases = { screenx: 'left', screeny: 'top', innerwidth: 'width', innerheight: 'height' };
  function tokenize(features) {
    const tokens = new Map();
    let at = 0;
    const collect = (want) => {
      const start = at;
      while (at < features.length && want(features[at])) at++;
      return features.slice(start, at);
    };
    while (at < features.length) {
      collect(isSeparator);
      let name = collect((c) => !isSeparator(c)).toLowerCase();
      name = aliases[name] || name;
      while (at < features.length && features[at] !== '=') {
        if (features[at] === ',' || !isSeparator(features[at])) break;
        at++;
      }
      let value = '';
      if (at < features.length && isSeparator(features[at])) {
        while (at < features.length && isSeparator(features[at]) && features[at] !== ',') at++;
        value = collect((c) => !isSeparator(c)).toLowerCase();
      }
      if (name !== '') tokens.set(name, value);
    }
    return tokens;
  }
  function wholePositionOnly(features) {
    const tokens = tokenize(String(features));
    if (tokens.has('left') === tokens.has('top')) return features;
    tokens.delete('left');
    tokens.delete('top');
    return Array.from(tokens, ([name, value]) => (value === '' ? name : name + '=' + value)).join(',');
  }
  window.open = function (url, target, features) {
    if (arguments.length < 3 || features === undefined) return open.apply(this, arguments);
    return open.call(this, url, target, wholePositionOnly(features));
  };
})();)js";

}  // namespace

// Call once per content manager: a second call adds another copy, which wraps the window.open left
// by the first.
void add_popup_position_script(WebKitUserContentManager* content) {
  // Injected at document start in all frames, so the wrapper is in place before any script of the
  // page can call window.open or keep the unwrapped function.
  const WebKitUserScriptPtr script(
      webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  // The smart pointer drops only this function's reference when it leaves scope, after the manager
  // has been given the script.
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace shell::gtk
