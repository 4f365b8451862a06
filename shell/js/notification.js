// The notification namespace, and the page's standard Notification interface mapped onto it. The
// desktop has no per-application permission to ask the user for: a page may notify when the grant
// lets it, and its Notification permission says so, "granted" or "denied".
(() => {
  'use strict';
  const api = window.__SHELL__;
  if (!api) return;
  const invoke = api.core.invoke;
  // Answered by the web process for this document's own URL, out of the page's reach.
  const ipc = window.__SHELL_IPC__;
  const allows = typeof ipc === 'function' ? ipc.allows : undefined;
  const permission = () =>
    typeof allows === 'function' && allows(__KEY(notification/notify)__) === true ? 'granted' : 'denied';

  const listen = (event, handler) => api.event.listen(event, handler);
  const notification = Object.freeze({
    isPermissionGranted: () => invoke(__KEY(notification/is_permission_granted)__),
    requestPermission: () => invoke(__KEY(notification/request_permission)__),
    permissionState: () => invoke(__KEY(notification/get_permission_state)__),
    checkPermissions: () => invoke(__KEY(notification/check_permissions)__),
    sendNotification: (options) =>
      invoke(__KEY(notification/notify)__, typeof options === 'string' ? { title: options } : options),
    show: (options) => invoke(__KEY(notification/show)__, options),
    showBatch: (notifications) => invoke(__KEY(notification/show_batch)__, { notifications }),
    registerActionTypes: (types) => invoke(__KEY(notification/register_action_types)__, { types }),
    pending: () => invoke(__KEY(notification/get_pending)__),
    cancel: (notifications) => invoke(__KEY(notification/cancel)__, { notifications }),
    cancelAll: () => invoke(__KEY(notification/cancel)__),
    active: () => invoke(__KEY(notification/get_active)__),
    removeActive: (notifications) => invoke(__KEY(notification/remove_active)__, { notifications }),
    removeAllActive: () => invoke(__KEY(notification/remove_active)__),
    createChannel: (channel) => invoke(__KEY(notification/create_channel)__, channel),
    removeChannel: (id) => invoke(__KEY(notification/delete_channel)__, { id }),
    channels: () => invoke(__KEY(notification/list_channels)__),
    registerListener: (event, handler) =>
      invoke(__KEY(notification/register_listener)__, { event, handler: api.core.transformCallback(handler) }),
    onAction: (handler) => listen('notification://action-performed', handler),
    onNotificationReceived: (handler) => listen('notification://received', handler),
  });
  Object.defineProperty(api, 'notification', { value: notification, enumerable: true, writable: false, configurable: false });

  const fire = (target, type) => {
    const event = new Event(type);
    target.dispatchEvent(event);
    const handler = target['on' + type];
    if (typeof handler === 'function') handler.call(target, event);
  };

  class Notification extends EventTarget {
    static get permission() { return permission(); }
    static get maxActions() { return 0; }
    static requestPermission(callback) {
      const answer = invoke(__KEY(notification/request_permission)__).catch(() => 'denied');
      if (typeof callback === 'function') answer.then(callback);
      return answer;
    }

    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
      }
      options = options ?? {};
      this.title = String(title);
      this.body = options.body === undefined ? '' : String(options.body);
      this.tag = options.tag === undefined ? '' : String(options.tag);
      this.icon = options.icon === undefined ? '' : String(options.icon);
      this.dir = options.dir ?? 'auto';
      this.lang = options.lang ?? '';
      this.data = options.data ?? null;
      this.silent = options.silent ?? null;
      this.requireInteraction = Boolean(options.requireInteraction);
      this.onclick = this.onshow = this.onerror = this.onclose = null;
      invoke(__KEY(notification/notify)__, { title: this.title, body: this.body })
        .then(() => fire(this, 'show'), () => fire(this, 'error'));
    }

    close() { fire(this, 'close'); }
  }
  Object.defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true });
})();
