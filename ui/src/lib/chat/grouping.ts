// How a conversation is laid out: day separators and groups of consecutive messages of one sender.

import { formatDayMonth, parseTime } from '$lib/core/format';
import { SYSTEM_SENDER, type ChatMessage } from './messages';

/** Messages of one sender join a group while each follows the previous one within this time. */
export const GROUP_WINDOW_MS = 120_000;

export type DaySeparator = { type: 'day'; key: string; label: string };
export type MessageGroup = {
  type: 'group';
  key: string;
  own: boolean;
  system: boolean;
  senderId: string;
  senderName: string;
  senderAvatar: string | null;
  messages: ChatMessage[];
};
export type ChatItem = DaySeparator | MessageGroup;

function dayKey(d: Date): string {
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

/** "Heute", "Gestern" or the date as "14.12.", by the local calendar. */
export function dayLabel(ms: number, now: number = Date.now()): string {
  const date = new Date(ms);
  const today = new Date(now);
  if (dayKey(date) === dayKey(today)) return 'Heute';
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (dayKey(date) === dayKey(yesterday)) return 'Gestern';
  return formatDayMonth(date);
}

/**
 * Day separators and message groups in list order. A message joins the group before it when both
 * are from the same (non-system) sender, on the same day, and it came less than two minutes after
 * the group's last message; a system message always stands alone.
 */
export function groupMessages(messages: readonly ChatMessage[], ownId: string | null | undefined, now: number = Date.now()): ChatItem[] {
  const items: ChatItem[] = [];
  let group: MessageGroup | null = null;
  let groupDay = '';
  let lastTime = 0;
  let currentDay: string | null = null;
  for (const m of messages) {
    const t = parseTime(m.created_at) ?? 0;
    const day = dayKey(new Date(t));
    const system = m.discord_id === SYSTEM_SENDER;
    const joins =
      group !== null && !system && !group.system && group.senderId === m.discord_id && groupDay === day && t - lastTime >= 0 && t - lastTime < GROUP_WINDOW_MS;
    if (joins && group) {
      group.messages.push(m);
    } else {
      if (day !== currentDay) {
        currentDay = day;
        items.push({ type: 'day', key: `day:${m._id}`, label: dayLabel(t, now) });
      }
      group = {
        type: 'group',
        key: m._id || m.created_at,
        own: !system && !!ownId && m.discord_id === ownId,
        system,
        senderId: m.discord_id,
        senderName: m.discord_username,
        senderAvatar: m.discord_avatar,
        messages: [m],
      };
      groupDay = day;
      items.push(group);
    }
    lastTime = t;
  }
  return items;
}
