// The conquest page's state: what it loaded, what is selected, and the user's actions with their
// messages. There is no polling on this page: the state changes through the actions here or a new
// visit; only the clock for countdowns ticks.

import { apiFetch, apiLoad, apiLoadArray } from '$lib/core/api';
import { RESTS_AWAY } from '$lib/core/attention';
import type { Lifetime } from '$lib/core/lifetime';
import { canPropose, findTerritory, invasionOf, roleIn } from './rules';
import type {
  BattleContribution,
  ConquestMap,
  ConquestTab,
  FactionBuff,
  HallOfFameEntry,
  InvasionProposal,
  PerkVote,
  TerritoryTasks,
  Trophy,
  WarChest,
} from './types';
import { isObject } from '$lib/core/json';

export const NETWORK_ERROR = 'Netzwerkfehler';
export const PROPOSAL_SUCCESS = '✅ Abstimmung gestartet! Schaut in den Fraktions-Chat.';
const CLOCK_MS = 30_000;

type Outcome = { ok: true } | { ok: false; error: string };

/**
 * A decision sent to the server. `strict`: an answer that is not JSON counts as no answer.
 * Otherwise an unreadable body reads as empty.
 */
async function send(path: string, body: unknown, texts: { fallback: string; network: string; strict: boolean }): Promise<Outcome> {
  let res: Response;
  let parsed: Record<string, unknown> = {};
  try {
    res = await apiFetch(path, { method: 'POST', body });
  } catch {
    return { ok: false, error: texts.network };
  }
  try {
    const value: unknown = await res.json();
    parsed = isObject(value) ? value : {};
  } catch {
    if (texts.strict) return { ok: false, error: texts.network };
  }
  if (res.ok) return { ok: true };
  const error = typeof parsed.error === 'string' && parsed.error ? parsed.error : texts.fallback;
  return { ok: false, error };
}

const strict = (fallback = 'Fehler') => ({ fallback, network: NETWORK_ERROR, strict: true });

function slugPart(slug: string): string {
  return encodeURIComponent(slug);
}

export class ConquestState {
  tab = $state<ConquestTab>('map');
  loading = $state(true);
  map = $state<ConquestMap | null>(null);
  selected = $state<string | null>(null);
  hovered = $state<string | null>(null);
  proposal = $state<InvasionProposal | null>(null);
  warChest = $state<WarChest | null>(null);
  perkVote = $state<PerkVote | null>(null);
  buffs = $state<FactionBuff[]>([]);
  trophies = $state<Trophy[]>([]);
  hallOfFame = $state<HallOfFameEntry[]>([]);
  hallOfFameLoaded = $state(false);
  tasks = $state<TerritoryTasks | null>(null);
  contributions = $state<BattleContribution[]>([]);
  contributionsFor = $state<string | null>(null);
  now = $state(Date.now());

  proposing = $state(false);
  voting = $state(false);
  perkVoting = $state(false);
  activating = $state(false);
  taskBusy = $state(false);

  proposalSuccess = $state('');
  proposalError = $state('');
  opsError = $state('');
  taskError = $state('');
  confirmOpen = $state(false);

  /** The signed-in user's faction; null without one. */
  faction: string | null;

  constructor(faction: string | null | undefined) {
    this.faction = typeof faction === 'string' && faction ? faction : null;
  }

  get territory() {
    return findTerritory(this.map, this.selected);
  }

  get invasion() {
    return invasionOf(this.map, this.selected);
  }

  get canPropose(): boolean {
    return canPropose({
      map: this.map,
      selected: this.selected,
      faction: this.faction,
      hasProposal: !!this.proposal,
      now: this.now,
    });
  }

  async mount(lifetime: Lifetime): Promise<void> {
    this.loading = true;
    await this.loadMap();
    if (!lifetime.alive) return;
    await Promise.all([this.loadProposal(), this.loadFactionData()]);
    this.loading = false;
    // The clock only moves countdowns and claim expiries on screen: it rests while nobody looks and
    // catches up at the next look.
    lifetime.every(
      CLOCK_MS,
      () => {
        this.now = Date.now();
      },
      { away: RESTS_AWAY },
    );
  }

  async loadMap(): Promise<void> {
    try {
      const res = await apiFetch('/conquest/map');
      const body: unknown = await res.json();
      if (!isObject(body)) return;
      this.map = body as ConquestMap;
      this.proposal = isObject(body.active_proposal) ? (body.active_proposal as InvasionProposal) : null;
    } catch {
      // No answer or no JSON: the page shows its empty state.
    }
  }

  async loadProposal(): Promise<void> {
    const body = await apiLoad<{ proposal?: InvasionProposal | null }>('/invasions/active');
    if (isObject(body)) this.proposal = isObject(body.proposal) ? body.proposal : null;
  }

  async loadFactionData(): Promise<void> {
    if (!this.faction) return;
    const [chest, perk, buffs] = await Promise.all([
      apiLoad<WarChest>('/conquest/kasse'),
      apiLoad<{ vote?: PerkVote | null }>('/conquest/perk-vote'),
      apiLoad<{ buffs?: FactionBuff[]; trophies?: Trophy[] }>('/conquest/buffs'),
    ]);
    this.warChest = isObject(chest) ? chest : null;
    this.perkVote = isObject(perk) && isObject(perk.vote) ? perk.vote : null;
    this.buffs = isObject(buffs) && Array.isArray(buffs.buffs) ? (buffs.buffs.filter(isObject) as FactionBuff[]) : [];
    this.trophies = isObject(buffs) && Array.isArray(buffs.trophies) ? (buffs.trophies.filter(isObject) as Trophy[]) : [];
  }

  showTab(tab: ConquestTab): void {
    if (tab === 'map') this.select(null);
    this.tab = tab;
    if (tab === 'hof') void this.loadHallOfFame();
  }

  async loadHallOfFame(): Promise<void> {
    if (this.hallOfFameLoaded) return;
    this.hallOfFameLoaded = true;
    const list = await apiLoadArray<HallOfFameEntry>('/conquest/hall-of-fame', { anonymous: true });
    if (list) this.hallOfFame = list.filter(isObject);
  }

  select(slug: string | null): void {
    if (slug === null || slug === this.selected) {
      this.selected = null;
      this.confirmOpen = false;
      this.tasks = null;
      this.syncContributions();
      return;
    }
    this.selected = slug;
    this.proposalSuccess = '';
    this.proposalError = '';
    this.confirmOpen = false;
    this.tasks = null;
    this.taskError = '';
    void this.loadTasks();
    this.syncContributions();
  }

  /** Shows the map tab with a territory selected (war banners, operations cards). */
  focus(slug: string): void {
    this.tab = 'map';
    this.select(slug);
  }

  async loadTasks(): Promise<void> {
    const slug = this.selected;
    if (!slug) return;
    const body = await apiLoad<TerritoryTasks>(`/conquest/territory/${slugPart(slug)}/tasks`);
    if (this.selected === slug && isObject(body)) this.tasks = body;
  }

  /** Keeps the battle contributions in step with the selected territory's war. */
  syncContributions(): void {
    const inv = this.invasion;
    if (inv && inv.status === 'active' && roleIn(inv, this.territory, this.faction)) {
      const id = String(inv.id);
      if (id === this.contributionsFor) return;
      this.contributionsFor = id;
      this.contributions = [];
      void (async () => {
        const body = await apiLoad<{ contributions?: BattleContribution[] }>(`/conquest/battle/${encodeURIComponent(id)}/contributions`);
        if (this.contributionsFor !== id) return;
        this.contributions = isObject(body) && Array.isArray(body.contributions) ? body.contributions.filter(isObject) : [];
      })();
      return;
    }
    this.contributionsFor = null;
    this.contributions = [];
  }

  async propose(): Promise<void> {
    if (!this.canPropose || this.proposing || !this.selected) return;
    this.proposing = true;
    this.proposalError = '';
    this.proposalSuccess = '';
    const r = await send('/invasions/propose', { territory_slug: this.selected }, strict());
    if (r.ok) {
      this.proposalSuccess = PROPOSAL_SUCCESS;
      this.confirmOpen = false;
      await this.loadMap();
      await Promise.all([this.loadProposal(), this.loadFactionData()]);
      this.syncContributions();
    } else {
      this.proposalError = r.error;
    }
    this.proposing = false;
  }

  async vote(choice: 'yes' | 'no'): Promise<void> {
    if (!this.proposal || this.voting) return;
    this.voting = true;
    this.proposalError = '';
    const id = encodeURIComponent(String(this.proposal._id));
    const r = await send(`/invasions/vote/${id}`, { vote: choice }, strict());
    if (r.ok) await this.loadProposal();
    else this.proposalError = r.error;
    this.voting = false;
  }

  async votePerk(option: 'a' | 'b'): Promise<void> {
    if (!this.perkVote || this.perkVoting) return;
    this.perkVoting = true;
    this.opsError = '';
    const id = encodeURIComponent(String(this.perkVote._id));
    const r = await send(`/conquest/perk-vote/${id}/vote`, { option }, strict());
    if (r.ok) await this.loadFactionData();
    else this.opsError = r.error;
    this.perkVoting = false;
  }

  async activateWarChest(): Promise<void> {
    if (this.activating) return;
    this.activating = true;
    this.opsError = '';
    const r = await send('/conquest/kriegskasse/activate', {}, strict());
    if (r.ok) await this.loadFactionData();
    else this.opsError = r.error;
    this.activating = false;
  }

  async acceptTask(key: string): Promise<void> {
    const slug = this.selected;
    if (!slug || this.taskBusy) return;
    this.taskBusy = true;
    this.taskError = '';
    const r = await send(
      `/conquest/territory/${slugPart(slug)}/tasks/accept`,
      { task_key: key },
      {
        fallback: 'Fehler beim Annehmen',
        network: 'Verbindungsfehler',
        strict: false,
      },
    );
    if (r.ok) await this.loadTasks();
    else this.taskError = r.error;
    this.taskBusy = false;
  }

  async cancelTask(): Promise<void> {
    if (this.taskBusy) return;
    this.taskBusy = true;
    this.taskError = '';
    try {
      const res = await apiFetch('/conquest/tasks/cancel', { method: 'POST' });
      if (res.ok && this.selected) await this.loadTasks();
    } catch {
      // Cancelling reports nothing; the next look at the tasks shows the truth.
    }
    this.taskBusy = false;
  }
}
