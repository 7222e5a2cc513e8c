// The account section's state, one per dialog instance, so that closing and opening the dialog
// keeps what the section has loaded and shown.

import { auth } from '$lib/core/auth';
import { cancelProof, checkProof, linkGameAccount, loadAccount, saveDisplayName, syncGames, type ProofRequest } from './actions';
import { parseRiotId, RIOT_FORMAT_ERROR } from './rules';

export class AccountState {
  displayName = $state('');
  nameInput = $state('');
  saving = $state(false);
  nameSuccess = $state('');
  nameError = $state('');

  riotInput = $state('');
  linking = $state(false);
  linkSuccess = $state('');
  linkError = $state('');
  proof = $state<ProofRequest | null>(null);
  verifying = $state(false);

  syncing = $state(false);
  syncResult = $state('');

  loaded = false;
  /** Names written so far; a stored name loaded before the last write is out of date. */
  private writes = 0;

  /**
   * Fetches the open proof and the stored name the first time the section is shown. An answer that
   * arrives late never takes what the player has typed meanwhile, nor a name saved meanwhile.
   */
  async loadOnce(): Promise<void> {
    if (this.loaded) return;
    this.loaded = true;
    const writes = this.writes;
    const { proof, displayName } = await loadAccount();
    if (proof && !this.proof) this.proof = proof;
    if (displayName === null || this.writes !== writes) return;
    this.displayName = displayName;
    if (this.nameInput === '') this.nameInput = displayName;
  }

  get canSave(): boolean {
    const trimmed = this.nameInput.trim();
    return !this.saving && trimmed !== '' && trimmed !== this.displayName;
  }

  async saveName(): Promise<void> {
    const name = this.nameInput.trim();
    if (!name || this.saving) return;
    await this.writeName(name);
  }

  async resetName(): Promise<void> {
    if (this.saving) return;
    await this.writeName('');
  }

  private async writeName(name: string): Promise<void> {
    this.writes++;
    this.saving = true;
    this.nameSuccess = '';
    this.nameError = '';
    const result = await saveDisplayName(name);
    if (result.ok) {
      this.displayName = result.displayName;
      this.nameInput = result.displayName;
      this.nameSuccess = result.text;
      void auth.init();
    } else {
      this.nameError = result.text;
    }
    this.saving = false;
  }

  async link(): Promise<void> {
    const input = this.riotInput.trim();
    if (!input || this.linking) return;
    const id = parseRiotId(input);
    if (!id) {
      this.linkSuccess = '';
      this.linkError = RIOT_FORMAT_ERROR;
      return;
    }
    this.linking = true;
    this.linkSuccess = '';
    this.linkError = '';
    const result = await linkGameAccount(id.summoner_name, id.tag_line);
    if (result.kind === 'proof') {
      this.proof = result.proof;
      this.riotInput = '';
    } else if (result.kind === 'linked') {
      this.linkSuccess = result.text;
      this.riotInput = '';
      void auth.init();
    } else {
      this.linkError = result.text;
    }
    this.linking = false;
  }

  async check(): Promise<void> {
    if (this.verifying) return;
    this.verifying = true;
    this.linkSuccess = '';
    this.linkError = '';
    const result = await checkProof();
    if (result.ok) this.linkSuccess = result.text;
    else this.linkError = result.text;
    if (result.dropProof) this.proof = null;
    if (result.ok) void auth.init();
    this.verifying = false;
  }

  cancel(): void {
    this.proof = null;
    this.linkSuccess = '';
    this.linkError = '';
    cancelProof();
  }

  async sync(): Promise<void> {
    if (this.syncing) return;
    this.syncing = true;
    this.syncResult = '';
    this.syncResult = await syncGames();
    this.syncing = false;
  }
}
