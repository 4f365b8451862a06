// The window-state namespace: which parts of a window's state to restore or save, as bit flags.
(() => {
  'use strict';
  const api = window.__SHELL__;
  if (!api) return;
  const invoke = api.core.invoke;
  const StateFlags = Object.freeze({
    SIZE: 1, POSITION: 2, MAXIMIZED: 4, VISIBLE: 8, DECORATIONS: 16, FULLSCREEN: 32, ALL: 63,
  });
  const windowState = Object.freeze({
    StateFlags,
    filename: () => invoke(__KEY(window-state/get_state_filename)__),
    // Without a label, the calling window.
    restoreState: (label, flags = StateFlags.ALL) => invoke(__KEY(window-state/restore_state)__, { label, flags }),
    restoreStateCurrent: (flags = StateFlags.ALL) => invoke(__KEY(window-state/restore_state)__, { flags }),
    saveWindowState: (flags = StateFlags.ALL) => invoke(__KEY(window-state/save_state)__, { flags }),
  });
  Object.defineProperty(api, 'windowState', { value: windowState, enumerable: true, writable: false, configurable: false });
})();
