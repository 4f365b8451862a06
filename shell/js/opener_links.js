// Sends qualifying link clicks to the system's default handler instead of a new window of ours:
// a primary-button click that nothing has cancelled, without Cmd or Alt, on a link with an address
// that asks for a new tab ("_blank", or Ctrl/Shift held) and has a scheme the system can open.
// Listening on the window in the bubbling phase lets the page's own handlers cancel it first.
(() => {
  'use strict';
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    // The composed path reaches into open shadow roots, so a link inside a component counts.
    const link = event.composedPath().find(
      (node) => node.nodeType === Node.ELEMENT_NODE && node.namespaceURI === 'http://www.w3.org/1999/xhtml' &&
        node.localName === 'a');
    if (!link || !link.getAttribute('href')) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    const ipc = window.__SHELL_IPC__;
    // A refusal leaves the click cancelled: the link then does nothing, which is what a refused
    // page should get.
    if (typeof ipc === 'function') ipc(__KEY(opener/open_url)__, JSON.stringify({ url: link.href })).catch(() => {});
  }, false);
})();
