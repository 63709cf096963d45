// The host's page script: runs in the window's top frame before any script of the UI and defines
// `window.__HOST__`, the page's half of the command bridge (ui/src/bridge uses it). The host fills in
// the values in double underscores when it builds the window.
(function () {
  'use strict';
  var ORIGINS = __BRIDGE_ORIGINS__;
  if (window.top !== window || window.__HOST__) return;
  var origin = window.location.protocol + '//' + window.location.host;
  // Other pages never see the key: the script stops before it is bound to anything reachable.
  if (ORIGINS.indexOf(origin) < 0) return;

  var INVOKE_KEY = __INVOKE_KEY__;
  var KEY_MEMBER = __KEY_MEMBER__;
  var LABEL = __WINDOW_LABEL__;
  var CONFIG = __CONFIG__;
  // WebView2 gives the page `chrome.webview`; WebKitGTK the named script message handler.
  var channel =
    window.chrome && window.chrome.webview ? window.chrome.webview : window.webkit.messageHandlers[__MESSAGE_HANDLER__];
  var random = window.crypto.getRandomValues.bind(window.crypto);

  function freshId() {
    var buf = new Uint32Array(1);
    do {
      random(buf);
    } while (Object.prototype.hasOwnProperty.call(window, '_' + buf[0]));
    return buf[0];
  }

  // A page function "_" + id the host can call by name; `once` removes it after the first call.
  function transformCallback(fn, once) {
    var id = freshId();
    var name = '_' + id;
    Object.defineProperty(window, name, {
      value: function (value) {
        if (once) delete window[name];
        return fn && fn(value);
      },
      writable: false,
      configurable: true,
    });
    return id;
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var callback = transformCallback(function (value) {
        delete window['_' + error];
        resolve(value);
      }, true);
      var error = transformCallback(function (value) {
        delete window['_' + callback];
        reject(value);
      }, true);
      var message = {};
      if (args) {
        for (var k in args) {
          if (!Object.prototype.hasOwnProperty.call(args, k)) continue;
          var v = args[k];
          // Byte arrays cross the bridge as arrays of numbers.
          message[k] = ArrayBuffer.isView(v) && !(v instanceof DataView) ? Array.prototype.slice.call(v) : v;
        }
      }
      message.cmd = cmd;
      message.callback = callback;
      message.error = error;
      message[KEY_MEMBER] = INVOKE_KEY;
      channel.postMessage(JSON.stringify(message));
    });
  }

  // Listeners per event name, in registration order; the host adds and removes them (Event service).
  var listeners = Object.create(null);

  function addListener(event, id, windowLabel, handler) {
    (listeners[event] = listeners[event] || []).push({ id: id, windowLabel: windowLabel, handler: handler });
  }

  function removeListener(event, id) {
    var list = listeners[event];
    if (!list) return;
    listeners[event] = list.filter(function (l) {
      return l.id !== id;
    });
  }

  // Newest listener first. An event for one window reaches that window's listeners and those without a
  // label; an event without a label reaches all.
  function dispatchEvent(event, windowLabel, payload) {
    var list = (listeners[event] || []).slice();
    for (var i = list.length - 1; i >= 0; i--) {
      var l = list[i];
      if (windowLabel !== null && l.windowLabel !== null && l.windowLabel !== windowLabel) continue;
      var fn = window['_' + l.handler];
      if (typeof fn !== 'function') continue;
      try {
        fn({ event: event, windowLabel: windowLabel, payload: payload, id: l.id });
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(window, '__HOST__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      metadata: Object.freeze({ currentWindow: { label: LABEL }, windows: [{ label: LABEL }] }),
      config: Object.freeze(CONFIG),
      addListener: addListener,
      removeListener: removeListener,
      dispatchEvent: dispatchEvent,
    }),
    writable: false,
    configurable: false,
  });
})();
