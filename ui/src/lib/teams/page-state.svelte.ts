// The state of the Team Ranked page for one visit: what was loaded, the active tab, the ladder's
// selection and search, and the forms of "Mein Team". It lives as long as the page, so a reload
// after an action (which shows the loading state again) keeps open panels and typed text.

import type { PlayerSearchResult } from '$lib/core/social';
import * as api from './api';
import { mottoBody, mottoToSend, removeLogoBody, setLogoBody, type CustomizeBody } from './roster';
import type { TeamDetail, TeamInvite, TeamRecords, TeamSummary } from './types';

export type Tab = 'rangliste' | 'meinteam' | 'history' | 'stats' | 'records';

export const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'rangliste', label: 'Rangliste' },
  { id: 'meinteam', label: 'Mein Team' },
  { id: 'history', label: 'Match-History' },
  { id: 'stats', label: 'Statistiken' },
  { id: 'records', label: 'Rekorde' },
];

export class TeamsPageState {
  tab = $state<Tab>('rangliste');
  loading = $state(true);
  failed = $state(false);
  ladder = $state.raw<TeamSummary[]>([]);
  own = $state.raw<TeamSummary | null>(null);
  invites = $state.raw<TeamInvite[]>([]);
  private ownDetailValue = $state.raw<TeamDetail | null>(null);
  private ownDetailId = $state<string | null>(null);

  selected = $state.raw<TeamSummary | null>(null);
  selectedDetail = $state.raw<TeamDetail | null>(null);
  search = $state('');

  records = $state.raw<TeamRecords | null>(null);
  recordsFailed = $state(false);

  // "Mein Team"
  foundName = $state('');
  foundTag = $state('');
  foundBusy = $state(false);
  foundError = $state('');
  manageOpen = $state(false);
  inviteText = $state('');
  inviteResults = $state.raw<PlayerSearchResult[]>([]);
  inviteSearching = $state(false);
  inviteError = $state('');
  pickerOpen = $state(false);
  chosenLogo = $state<number | null>(null);
  motto = $state('');
  /** The motto field was typed in since the page set it. */
  mottoEdited = $state(false);
  customizeBusy = $state(false);
  customizeError = $state('');

  private loadSeq = 0;
  private recordsSeq = 0;

  /** The own team's detail, only while it belongs to the own team of the last load. */
  get ownDetail(): TeamDetail | null {
    return this.own && this.ownDetailId === this.own.id ? this.ownDetailValue : null;
  }

  /** Loads the ladder and the own team (and its detail); the newest load wins. */
  async load(): Promise<void> {
    const seq = ++this.loadSeq;
    this.loading = true;
    this.failed = false;
    const data = await api.loadTeamsData();
    if (seq !== this.loadSeq) return;
    if (!data) {
      this.failed = true;
      this.loading = false;
      return;
    }
    this.ladder = data.ladder;
    this.own = data.team;
    this.invites = data.invites;
    if (data.team) {
      const detail = await api.loadTeamDetail(data.team.id);
      if (seq !== this.loadSeq) return;
      if (detail) this.setOwnDetail(detail);
    }
    this.loading = false;
  }

  /** Reloads only the own team's detail (after inviting or withdrawing); failures keep the last one. */
  async reloadOwnDetail(): Promise<void> {
    const team = this.own;
    if (!team) return;
    const detail = await api.loadTeamDetail(team.id);
    if (detail && this.own?.id === team.id) this.setOwnDetail(detail);
  }

  private setOwnDetail(detail: TeamDetail) {
    this.ownDetailValue = detail;
    this.ownDetailId = detail.id;
  }

  forgetOwnDetail() {
    this.ownDetailValue = null;
    this.ownDetailId = null;
  }

  switchTab(tab: Tab) {
    this.tab = tab;
    if (tab === 'records' && !this.records) void this.loadRecords();
  }

  async loadRecords(): Promise<void> {
    const seq = ++this.recordsSeq;
    this.recordsFailed = false;
    const records = await api.loadRecords();
    if (seq !== this.recordsSeq) return;
    if (records) this.records = records;
    else this.recordsFailed = true;
  }

  /** Opens a ladder team's detail view; a failed load leaves it at "Lade Team...". */
  async select(team: TeamSummary): Promise<void> {
    this.selected = team;
    this.selectedDetail = null;
    const detail = await api.loadTeamDetail(team.id);
    if (detail && this.selected?.id === team.id) this.selectedDetail = detail;
  }

  closeDetail() {
    this.selected = null;
    this.selectedDetail = null;
  }

  // ---- "Mein Team" actions ----

  async found(): Promise<void> {
    this.foundError = '';
    this.foundBusy = true;
    const result = await api.foundTeam(this.foundName, this.foundTag);
    if (result.ok) {
      this.foundName = '';
      this.foundTag = '';
      this.foundBusy = false;
      this.tab = 'meinteam';
      await this.load();
      return;
    }
    this.foundError = result.error;
    this.foundBusy = false;
  }

  async answer(invite: TeamInvite, accept: boolean): Promise<void> {
    if (await api.answerInvite(invite.id, accept)) await this.load();
  }

  async invite(player: PlayerSearchResult): Promise<void> {
    const team = this.own;
    if (!team) return;
    this.inviteError = '';
    const result = await api.invitePlayer(team.id, player.discord_id);
    if (result.ok) {
      this.inviteText = '';
      this.inviteResults = [];
      await this.reloadOwnDetail();
    } else {
      this.inviteError = result.error;
    }
  }

  async withdraw(discordId: string): Promise<void> {
    const team = this.own;
    if (team && (await api.withdrawInvite(team.id, discordId))) await this.reloadOwnDetail();
  }

  async remove(discordId: string): Promise<void> {
    const team = this.own;
    if (team && (await api.removeMember(team.id, discordId))) await this.load();
  }

  async leave(): Promise<void> {
    const team = this.own;
    if (!team || !(await api.leaveTeam(team.id))) return;
    this.forgetOwnDetail();
    await this.load();
  }

  async disband(): Promise<void> {
    const team = this.own;
    if (!team || !(await api.disbandTeam(team.id))) return;
    this.forgetOwnDetail();
    this.manageOpen = false;
    await this.load();
  }

  toggleManage() {
    this.manageOpen = !this.manageOpen;
    this.pickerOpen = false;
  }

  togglePicker() {
    this.pickerOpen = !this.pickerOpen;
    this.chosenLogo = null;
  }

  removeLogo = () => this.customize(removeLogoBody());
  chooseVariant = (variant: number) => (this.chosenLogo === null ? Promise.resolve() : this.customize(setLogoBody(this.chosenLogo, variant)));
  saveMotto = () => (mottoToSend(this.motto, this.mottoEdited, this.own?.motto ?? '') ? this.customize(mottoBody(this.motto)) : Promise.resolve());

  private async customize(body: CustomizeBody): Promise<void> {
    const team = this.own;
    if (!team) return;
    this.customizeError = '';
    this.customizeBusy = true;
    const result = await api.customizeTeam(team.id, body);
    if (result.ok) {
      this.pickerOpen = false;
      this.chosenLogo = null;
      // The field keeps the saved motto, which is now the team's.
      if (body.motto !== undefined) this.mottoEdited = false;
      this.customizeBusy = false;
      await this.load();
      return;
    }
    this.customizeError = result.error;
    this.customizeBusy = false;
  }
}
