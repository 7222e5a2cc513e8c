// Rules of the settings dialog: its sections, the window size presets, the volume slider and the
// checks of the feedback and game-account inputs. No requests and no host calls here.

import type { WindowSizePreset } from '$lib/core/preferences';

export type SectionId = 'allgemein' | 'chat' | 'benachrichtigung' | 'feedback' | 'konto';

export const SECTION_GROUPS: { title: string; sections: { id: SectionId; label: string }[] }[] = [
  {
    title: 'Client',
    sections: [
      { id: 'allgemein', label: 'Allgemein' },
      { id: 'chat', label: 'Chat & Freunde' },
      { id: 'benachrichtigung', label: 'Benachrichtigungen' },
    ],
  },
  {
    title: 'Über',
    sections: [
      { id: 'feedback', label: 'Feedback' },
      { id: 'konto', label: 'Konto' },
    ],
  },
];

export function sectionLabel(id: SectionId): string {
  for (const group of SECTION_GROUPS) for (const s of group.sections) if (s.id === id) return s.label;
  return '';
}

export const WINDOW_PRESETS: readonly WindowSizePreset[] = [
  { label: '1024 × 576', w: 1024, h: 576 },
  { label: '1280 × 720', w: 1280, h: 720 },
  { label: '1600 × 900', w: 1600, h: 900 },
  { label: '1920 × 1080', w: 1920, h: 1080 },
];

/** What a dialog marks as the current size; `w`/`h` absent means no preset is marked. */
export type CurrentSize = { label?: string; w?: number; h?: number };

const UNREADABLE_SIZE: CurrentSize = { label: '1280 × 720', w: 1280, h: 720 };

/**
 * The stored window size as a dialog reads it when it is created: nothing stored marks no preset,
 * text that is not JSON is taken as the default size, and a JSON value without numeric sides
 * marks nothing rather than inventing a size.
 */
export function readCurrentSize(stored: string | null): CurrentSize {
  if (stored === null || stored === '') return {};
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return { ...UNREADABLE_SIZE };
  }
  if (!value || typeof value !== 'object') return {};
  const { label, w, h } = value as Record<string, unknown>;
  const out: CurrentSize = {};
  if (typeof label === 'string') out.label = label;
  if (typeof w === 'number' && Number.isFinite(w)) out.w = w;
  if (typeof h === 'number' && Number.isFinite(h)) out.h = h;
  return out;
}

export function isCurrentPreset(preset: WindowSizePreset, current: CurrentSize): boolean {
  return preset.w === current.w && preset.h === current.h;
}

/** The logical size a preset becomes on a screen with this scale factor. */
export function logicalSize(preset: WindowSizePreset, scale: number): { width: number; height: number } {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return { width: preset.w / s, height: preset.h / s };
}

/** The slider shows the volume in percent, rounded; stored numbers above 1 pin it to the end. */
export function sliderPosition(volume: number): number {
  if (!Number.isFinite(volume) || volume <= 0) return 0;
  return Math.min(100, Math.round(volume * 100));
}

export function volumeFromSlider(position: number): number {
  return position / 100;
}

export function volumeIcon(volume: number): string {
  if (!(volume > 0)) return '🔇';
  return volume < 0.5 ? '🔉' : '🔊';
}

export type FeedbackCategory = 'bug' | 'idee' | 'sonstiges';

export const FEEDBACK_CATEGORIES: { id: FeedbackCategory; label: string; placeholder: string }[] = [
  { id: 'bug', label: '🐛 Bug', placeholder: 'Was ist passiert? Was hättest du erwartet?' },
  { id: 'idee', label: '💡 Idee', placeholder: 'Was wünschst du dir?' },
  { id: 'sonstiges', label: '💬 Sonstiges', placeholder: 'Was möchtest du uns mitteilen?' },
];

export const FEEDBACK_MAX = 2000;

/** Whether the text may be sent: something besides white space, and within the limit. */
export function feedbackSendable(text: string): boolean {
  const trimmed = text.trim();
  return trimmed.length > 0 && trimmed.length <= FEEDBACK_MAX;
}

export const RIOT_FORMAT_ERROR = 'Format: SummonerName#TAG (z.B. TALMO#EUW)';

/**
 * "Name#TAG" split at its one "#": both parts as typed (the server trims), or null when the input
 * has no "#", more than one, or an empty side.
 */
export function parseRiotId(input: string): { summoner_name: string; tag_line: string } | null {
  const parts = input.trim().split('#');
  if (parts.length !== 2 || !parts[0] || !parts[1]) return null;
  return { summoner_name: parts[0], tag_line: parts[1] };
}
