// The light markup of news articles turned into HTML. This is the only place in the web UI that
// builds HTML from server text, so it escapes everything first and then adds only its own tags
// (h2, h3, strong, em, ul, li, p), never an attribute: whatever the server sends can at most become
// text inside those tags.

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

function inline(line: string): string {
  return line.replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>').replace(/\*(.+?)\*/g, '<em>$1</em>');
}

function block(line: string): string {
  if (line.startsWith('### ')) return `<h3>${inline(line.slice(4))}</h3>`;
  if (line.startsWith('## ')) return `<h2>${inline(line.slice(3))}</h2>`;
  if (line.startsWith('- ')) return `<li>${inline(line.slice(2))}</li>`;
  return `<p>${inline(line)}</p>`;
}

/** Wraps each run of list items in one list: a list item outside a list is lost on screen readers. */
function lists(blocks: string[]): string {
  let html = '';
  let open = false;
  for (const b of blocks) {
    const item = b.startsWith('<li>');
    if (item !== open) html += item ? '<ul>' : '</ul>';
    open = item;
    html += b;
  }
  return open ? `${html}</ul>` : html;
}

/** Headings, lists, strong and emphasised text; every other line a paragraph; empty lines dropped. */
export function newsMarkupToHtml(content: unknown): string {
  if (typeof content !== 'string') return '';
  return lists(
    escapeHtml(content)
      .split(/\r\n|\r|\n/)
      .filter((line) => line.trim() !== '')
      .map(block),
  );
}
