import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';

// The host as the update components reach it: every command is answered by the test.
type HostCall = { cmd: string; args: Record<string, unknown>; resolve(value: unknown): void; reject(error: Error): void };
const calls: HostCall[] = [];

vi.mock('$lib/host/bridge', () => {
  class Channel {
    close() {}
    toJSON() {
      return { __channel: 1 };
    }
  }
  const invoke = (cmd: string, args: Record<string, unknown> = {}) => new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject }));
  return { Channel, invoke, appVersion: () => invoke('plugin:app|version') };
});

const { default: UpdateStrip } = await import('./UpdateStrip.svelte');
const { default: LoginUpdateNotice } = await import('./LoginUpdateNotice.svelte');

const record = (version: string, rid = 1) => ({ rid, currentVersion: '0.4.0', version, date: null, body: null, rawJson: {} });
const settle = async () => {
  for (let i = 0; i < 5; i++) await tick();
};
const pendingCalls = (cmd: string) => calls.filter((c) => c.cmd === cmd);
async function answer(cmd: string, value: unknown) {
  const call = pendingCalls(cmd).find((c) => !(c as HostCall & { done?: boolean }).done) as HostCall & { done?: boolean };
  expect(call, `a pending ${cmd}`).toBeDefined();
  call.done = true;
  call.resolve(value);
  await settle();
}
async function fail(cmd: string, error: string) {
  const call = pendingCalls(cmd).find((c) => !(c as HostCall & { done?: boolean }).done) as HostCall & { done?: boolean };
  call.done = true;
  call.reject(new Error(error));
  await settle();
}

beforeEach(() => {
  calls.length = 0;
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('update strip', () => {
  it('a check that returns after the strip is gone installs nothing and restarts nothing', async () => {
    const strip = render(UpdateStrip);
    await settle();
    strip.unmount();
    await answer('plugin:updater|check', record('0.5.0'));
    expect(pendingCalls('plugin:updater|check')).toHaveLength(1);
    expect(pendingCalls('plugin:updater|download_and_install')).toHaveLength(0);
    expect(pendingCalls('plugin:process|restart')).toHaveLength(0);
  });

  it('stops offering the old version when the re-check before installing finds nothing', async () => {
    const outside = document.body.appendChild(document.createElement('button'));
    outside.focus();
    render(UpdateStrip);
    await settle();
    await answer('plugin:updater|check', record('0.5.0'));
    // The overlay is modal for assistive technology and takes the focus while it is up.
    const overlay = screen.getByRole('dialog', { name: 'Update wird installiert' });
    expect(overlay).toHaveAttribute('aria-modal', 'true');
    expect(overlay.contains(document.activeElement)).toBe(true);
    await answer('plugin:updater|check', null);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(outside);
    outside.remove();
    expect(screen.queryByRole('button', { name: /Update 0\.5\.0/ })).toBeNull();
    expect(screen.getByText('✓ Aktuell')).toBeInTheDocument();
    expect(pendingCalls('plugin:updater|download_and_install')).toHaveLength(0);
  });

  it('a failed install hides the overlay and offers the version again', async () => {
    render(UpdateStrip);
    await settle();
    await answer('plugin:updater|check', record('0.5.0'));
    await answer('plugin:updater|check', record('0.5.0', 2));
    expect(pendingCalls('plugin:updater|download_and_install')[0].args.rid).toBe(2);
    await fail('plugin:updater|download_and_install', 'signature mismatch');
    expect(console.error).toHaveBeenCalledWith('Update fehlgeschlagen:', expect.any(Error));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: /Update 0\.5\.0/ })).toBeInTheDocument();
    expect(pendingCalls('plugin:process|restart')).toHaveLength(0);
  });
});

describe('an installation the package manager owns', () => {
  it('the strip and the notice say how to update and never download', async () => {
    const managed = { ...record('0.5.0'), selfInstall: false };
    render(UpdateStrip);
    await settle();
    await answer('plugin:updater|check', managed);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText(/Update 0\.5\.0 · über die Paketverwaltung/)).toBeInTheDocument();
    cleanup();

    render(LoginUpdateNotice);
    await settle();
    await answer('plugin:updater|check', managed);
    expect(screen.getByText('Version 0.5.0 bitte über die Paketverwaltung installieren (z. B. „sudo apt upgrade“).')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Installieren' })).toBeNull();
    expect(pendingCalls('plugin:updater|download_and_install')).toHaveLength(0);
  });

  it('a re-check that finds the installation now managed stops before downloading', async () => {
    render(UpdateStrip);
    await settle();
    await answer('plugin:updater|check', record('0.5.0'));
    await answer('plugin:updater|check', { ...record('0.5.0', 2), selfInstall: false });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(pendingCalls('plugin:updater|download_and_install')).toHaveLength(0);
    expect(pendingCalls('plugin:process|restart')).toHaveLength(0);
  });
});

describe('one install for the whole UI', () => {
  it('the notice brings its button back after a failed install', async () => {
    render(LoginUpdateNotice);
    await settle();
    await answer('plugin:updater|check', record('0.5.0'));
    await fireEvent.click(screen.getByRole('button', { name: 'Installieren' }));
    await settle();
    expect(screen.queryByRole('button', { name: 'Installieren' })).toBeNull();
    await fail('plugin:updater|download_and_install', 'offline');
    expect(screen.getByRole('button', { name: 'Installieren' })).toBeInTheDocument();
  });

  // Last: a finished install leaves the UI waiting for the program to end.
  it('the strip starts no second install while the login notice is installing', async () => {
    const notice = render(LoginUpdateNotice);
    await settle();
    await answer('plugin:updater|check', record('0.5.0'));
    await fireEvent.click(screen.getByRole('button', { name: 'Installieren' }));
    await settle();
    expect(pendingCalls('plugin:updater|download_and_install')).toHaveLength(1);

    // Signed in meanwhile: the main shell's strip finds the same update.
    notice.unmount();
    render(UpdateStrip);
    await settle();
    await answer('plugin:updater|check', record('0.5.0'));
    expect(pendingCalls('plugin:updater|check')).toHaveLength(2);
    expect(pendingCalls('plugin:updater|download_and_install')).toHaveLength(1);
    // The overlay shows the install that runs.
    expect(screen.getByRole('dialog', { name: 'Update wird installiert' })).toBeInTheDocument();

    await answer('plugin:updater|download_and_install', null);
    expect(pendingCalls('plugin:process|restart')).toHaveLength(1);
  });
});
