/*
 * Prepares the script that carries calls between a page and the host, and makes the random key
 * that the script puts in front of each message it posts. page_script copies a fixed JavaScript
 * template and fills in its four placeholders for one window. In the page, that script turns call
 * events into host messages and the host's answers into reply events, while __korvaneDeliver
 * pushes channel messages the other way. The two functions share no state: the key enters
 * page_script as an argument, and neither function keeps a copy.
 */
#include "bridge/page_script.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "bridge/call.hpp"

namespace korvane::bridge {

namespace {

// Runs in the bridge's isolated world. Only text crosses between script worlds. A call travels as
// the page wrote it, behind the invoke key, and the host's answer is already the text the page
// reads: this world reads neither, it only carries them (one parse and one write per call, both in
// the host). It parses a call only to fail it when the host cannot be reached.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const KEY = __KEY__;
  const LABEL = __LABEL__;
  const INTERCEPT_LINKS = __INTERCEPT__;
  const handler = window.webkit.messageHandlers.__HANDLER__;
  const doc = document;
  const toPage = (type, detail) => doc.dispatchEvent(new CustomEvent(type, { detail }));
  const fail = (callText, error) => {
    let id;
    try { id = JSON.parse(callText).id; } catch { return; }
    if (typeof id !== 'number') return;
    toPage('korvane:reply', JSON.stringify({ id, ok: false, error: String(error) }));
  };

  doc.addEventListener('korvane:hello', () => toPage('korvane:ready', JSON.stringify({ label: LABEL })));

  doc.addEventListener('korvane:call', (event) => {
    const callText = event.detail;
    if (typeof callText !== 'string') return;
    let sent;
    try { sent = handler.postMessage(KEY + callText); } catch (e) { return fail(callText, e && e.message || e); }
    sent.then((answer) => {
      if (typeof answer !== 'string' || !answer) return fail(callText, 'invalid answer from the host');
      // A call the host refused before reading its id (too large, nested too deeply) comes back
      // without one; the id is named here, or the page would wait for it forever.
      if (answer.startsWith('{"id":null,')) {
        let error;
        try { error = JSON.parse(answer).error; } catch {}
        return fail(callText, error || 'invalid answer from the host');
      }
      toPage('korvane:reply', answer);
    }, (e) => fail(callText, e && e.message || e));
  });

  Object.defineProperty(window, '__korvaneDeliver', {
    value: (text) => toPage('korvane:channel', text),
  });

  if (INTERCEPT_LINKS) {
    const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);
    const text = (v) => (typeof v === 'string' ? v : v && typeof v.baseVal === 'string' ? v.baseVal : '');
    window.addEventListener('click', (event) => {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
      const start = event.target && event.target.nodeType === 1 ? event.target : event.target && event.target.parentElement;
      const link = start && start.closest ? start.closest('a') : null;
      if (!link) return;
      const raw = text(link.href);
      if (!raw) return;
      if (!(text(link.target) === '_blank' || event.ctrlKey || event.shiftKey)) return;
      let url;
      try { url = new URL(raw, doc.baseURI); } catch { return; }
      if (!external.has(url.protocol)) return;
      event.preventDefault();
      handler.postMessage(KEY + JSON.stringify({ id: 0, cmd: 'plugin:opener|open_url', args: { url: url.href } })).catch(() => {});
    });
  }
})();
)JS";

// Works in place from left to right and resumes behind the text just inserted, so a replacement
// that contains `what` is not expanded again. `what` must not be empty: an empty string is found
// at every position, and the loop would never end.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
}

}  // namespace

std::string page_script(std::string_view invoke_key, std::string_view window_label, bool intercept_links) {
    std::string s(kScript);
    // Key and label go in as JSON text, which brings its own quotes and escapes; that is why the
    // template has none around them. The label main gives const LABEL = "main".
    replace_all(s, "__KEY__", to_json_text(std::string(invoke_key)));
    replace_all(s, "__LABEL__", to_json_text(std::string(window_label)));
    replace_all(s, "__INTERCEPT__", intercept_links ? "true" : "false");
    // Goes in bare because it follows a dot in the template, so the handler name must be a valid
    // JavaScript identifier.
    replace_all(s, "__HANDLER__", kMessageHandler);
    return s;
}

std::string new_invoke_key() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for, so each round requests only the rest:
        // after a first 20 bytes, the next call asks for 12 at offset 20.
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            // A signal interrupted the call before it wrote anything; `got` is unchanged and the
            // same request is repeated. Other errors throw, so a partly filled key is never
            // returned.
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes for the invoke key");
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        // High half first, and both halves are written even when zero, so the length stays 64:
        // 0x0f becomes "0f".
        key.push_back(kHex[b >> 4]);
        key.push_back(kHex[b & 15]);
    }
    return key;
}

}  // namespace korvane::bridge
