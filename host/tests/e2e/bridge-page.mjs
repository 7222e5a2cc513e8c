// Page-side snippets for talking to the host bridge straight through its DOM events, the way the
// web UI's bridge module does, so the desktop tests do not depend on any page of the UI.

/** Defines `inv(cmd, args)` (a promise of the result; rejects with the host's text) and `hello()`. */
export const BRIDGE = `
  const inv = (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = Math.floor(Math.random() * 1e9);
    const on = (e) => {
      const r = JSON.parse(e.detail);
      if (r.id !== id) return;
      document.removeEventListener('korvane:reply', on);
      r.ok ? resolve(r.result) : reject(new Error(r.error));
    };
    document.addEventListener('korvane:reply', on);
    document.dispatchEvent(new CustomEvent('korvane:call', { detail: JSON.stringify({ id, cmd, args }) }));
  });
  const settle = (p) => p.then((ok) => ({ ok }), (e) => ({ err: e.message }));
  const hello = () => {
    let label = null;
    const on = (e) => (label = JSON.parse(e.detail).label);
    document.addEventListener('korvane:ready', on);
    document.dispatchEvent(new CustomEvent('korvane:hello'));
    document.removeEventListener('korvane:ready', on);
    return label;
  };
  // Collects the payloads of one host event in window.__events[name].
  const collect = async (name) => {
    window.__events = window.__events || {};
    const got = (window.__events[name] = []);
    const channel = 9000 + Math.floor(Math.random() * 1000);
    document.addEventListener('korvane:channel', (e) => {
      const m = JSON.parse(e.detail);
      if (m.channel === channel) got.push(m.message.payload);
    });
    return inv('plugin:event|listen', { event: name, target: { kind: 'Any' }, handler: { __channel: channel } });
  };
`;
