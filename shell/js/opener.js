// The URL opener's namespace: hand a URL or a file to the system, or show a file in its folder.
(() => {
  'use strict';
  const api = window.__SHELL__;
  if (!api) return;
  const invoke = api.core.invoke;
  const opener = Object.freeze({
    openUrl: (url, openWith) => invoke(__KEY(opener/open_url)__, { url: String(url), with: openWith }),
    openPath: (path, openWith) => invoke(__KEY(opener/open_path)__, { path: String(path), with: openWith }),
    revealItemInDir: (path) =>
      invoke(__KEY(opener/reveal_items)__, { paths: (Array.isArray(path) ? path : [path]).map(String) }),
  });
  Object.defineProperty(api, 'opener', { value: opener, enumerable: true, writable: false, configurable: false });
})();
