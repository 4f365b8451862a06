// The shell's global API object. Every function is a thin call of core.invoke with its command
// key; whether the page may make the call is decided natively, so a refused call rejects with the
// refusal text instead of being hidden here. Keys are filled in when the program is built.
(() => {
  'use strict';
  if (window.__SHELL__) return;

  let mockHandler = null;
  const invoke = (key, args) => {
    if (mockHandler) return Promise.resolve().then(() => mockHandler(key, args ?? {}));
    const ipc = window.__SHELL_IPC__;
    if (typeof ipc !== 'function') {
      return Promise.reject(new Error('native commands are not available in this page'));
    }
    return ipc(key, JSON.stringify(args ?? {}));
  };

  // Callbacks the native side calls back by number (event handlers, for example). They sit on an
  // object without a prototype and are reached by plain property access, so that no built-in a
  // page can replace (Map.prototype.get, say) sees them go by.
  // Numbers start at random: what the window calls back through the web view's main frame
  // (menu items, tray icons) reaches whichever document it shows by then, and the numbers of an
  // earlier document must not reach this document's callbacks.
  const callbacks = Object.create(null);
  let nextCallback = 1 + Math.floor(Math.random() * 0x7fffffff);
  const transformCallback = (callback, once = false) => {
    const id = nextCallback++;
    callbacks[id] = { callback, once };
    return id;
  };
  const runCallback = (id, payload) => {
    const entry = callbacks[id];
    if (!entry) return;
    if (entry.once) delete callbacks[id];
    entry.callback(payload);
  };

  // "@window/get_inner_size" -> innerSize, "@window/is_focused" -> isFocused.
  const functionName = (key) =>
    key.slice(key.indexOf('/') + 1).replace(/^get_/, '').replace(/_([a-z])/g, (_, c) => c.toUpperCase());
  const namespace = (keys, own = {}) => {
    const functions = {};
    for (const key of keys) functions[functionName(key)] = (args) => invoke(key, args);
    return Object.freeze(Object.assign(functions, own));
  };

  class LogicalSize {
    constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
    toPhysical(scale) { return new PhysicalSize(Math.round(this.width * scale), Math.round(this.height * scale)); }
  }
  class PhysicalSize {
    constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
    toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
  }
  class LogicalPosition {
    constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
    toPhysical(scale) { return new PhysicalPosition(Math.round(this.x * scale), Math.round(this.y * scale)); }
  }
  class PhysicalPosition {
    constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
    toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
  }

  const eventKeys = __KEYS(event)__;
  const listen = (event, handler, options = {}, once = false) => {
    const callback = transformCallback(handler, once);
    return invoke(__KEY(event/listen)__, { event, target: options.target, handler: callback }).then(
      (eventId) => () => {
        delete callbacks[callback];
        return invoke(__KEY(event/unlisten)__, { event, eventId });
      });
  };

  const api = {};
  const attach = (name, value) =>
    Object.defineProperty(api, name, { value, enumerable: true, writable: false, configurable: false });
  attach('app', namespace(__KEYS(app)__));
  attach('core', Object.freeze({ invoke, transformCallback, runCallback }));
  attach('dpi', Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition }));
  attach('event', namespace(eventKeys, {
    listen: (event, handler, options) => listen(event, handler, options, false),
    once: (event, handler, options) => listen(event, handler, options, true),
    emit: (event, payload) => invoke(__KEY(event/emit)__, { event, payload }),
    emitTo: (target, event, payload) => invoke(__KEY(event/emit_to)__, { target, event, payload }),
  }));
  attach('image', namespace(__KEYS(image)__));
  attach('menu', namespace(__KEYS(menu)__));
  attach('mocks', Object.freeze({
    mockIPC: (handler) => { mockHandler = handler; },
    clearMocks: () => { mockHandler = null; },
  }));
  attach('path', namespace(__KEYS(path)__, { sep: '/', delimiter: ':' }));
  attach('tray', namespace(__KEYS(tray)__));
  attach('webview', namespace(__KEYS(webview)__));
  // A web-view window answers to both: the window's commands win where the names meet.
  attach('webviewWindow', namespace([...__KEYS(webview)__, ...__KEYS(window)__]));
  attach('window', namespace(__KEYS(window)__));

  Object.defineProperty(window, '__SHELL__', { value: api, enumerable: false, writable: false, configurable: false });
})();
