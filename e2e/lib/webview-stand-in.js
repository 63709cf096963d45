// What WebView2 gives a page, for the launcher's UI in Debian's Chromium: `window.chrome.webview`, run at
// every document's start before the host's page script (lib/chromium.js injects both). Its messages and
// the host's scripts travel through updater-webview-bridge on the page's own origin:
// - postMessage(text) posts the text to /__webview/post, one message at a time, so the host's
//   dispatcher takes them in the order the page sent them, as WebView2's WebMessageReceived does;
// - the scripts the host has the view evaluate (WebView2's ExecuteScript) arrive in order on the event
//   stream /__webview/scripts and run in the page's global scope;
// - addEventListener('message') and removeEventListener are WebView2's host-to-page messages, which
//   this host does not send; they are kept so a page that listens finds them.
(function () {
  'use strict';
  if (window.top !== window) return;
  var sent = Promise.resolve();
  var listeners = [];
  var scripts = new EventSource('/__webview/scripts');
  scripts.onmessage = function (e) {
    (0, eval)(JSON.parse(e.data));
  };
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (message) {
      var body = typeof message === 'string' ? message : JSON.stringify(message);
      sent = sent
        .then(function () {
          return fetch('/__webview/post', { method: 'POST', body: body, headers: { 'Content-Type': 'text/plain' } });
        })
        .catch(function (e) {
          console.error('webview stand-in: a message was not delivered', e);
        });
    },
    addEventListener: function (type, fn) {
      if (type === 'message') listeners.push(fn);
    },
    removeEventListener: function (type, fn) {
      listeners = listeners.filter(function (l) {
        return l !== fn;
      });
    },
  };
})();
