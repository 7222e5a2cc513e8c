import { fireEvent, render, screen } from '@testing-library/svelte';
import { createRawSnippet, tick } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import ModalHarness from './fixtures/ModalHarness.svelte';
import PageState from './PageState.svelte';

const settle = async () => {
  await tick();
  await Promise.resolve();
  await tick();
};

describe('modal', () => {
  it('moves focus in, keeps it inside, closes on Escape and gives focus back', async () => {
    render(ModalHarness);
    const opener = screen.getByText('Öffnen');
    opener.focus();
    await fireEvent.click(opener);
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Testdialog' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(document.activeElement).toBe(screen.getByLabelText('Suche'));

    await fireEvent.keyDown(screen.getByText('Schließen'), { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByLabelText('Suche'));

    await fireEvent.keyDown(dialog, { key: 'Escape' });
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('closes on a backdrop click but not on a click inside', async () => {
    render(ModalHarness);
    await fireEvent.click(screen.getByText('Öffnen'));
    await settle();
    await fireEvent.click(screen.getByLabelText('Suche'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('dialog').parentElement!);
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('closes')).toHaveTextContent('1');
  });
});

describe('context menu', () => {
  it('sits at its right offset, moves with the arrows and closes on the backdrop', async () => {
    render(ModalHarness, { kind: 'menu' });
    await fireEvent.click(screen.getByText('Öffnen'));
    await settle();
    const menu = screen.getByRole('menu', { name: 'Spieler' });
    expect(menu.style.right).toBe('252px');
    expect(document.activeElement).toBe(screen.getByText('Profil anzeigen'));
    await fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByText('Nachricht senden'));
    await fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByText('Profil anzeigen'));
    await fireEvent.contextMenu(menu.previousElementSibling!);
    await settle();
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('page state', () => {
  it('shows the shared texts and retries', async () => {
    const onRetry = vi.fn();
    const { rerender } = render(PageState, { status: 'loading' });
    expect(screen.getByRole('status')).toHaveTextContent('Verbinde mit Korvane...');
    await rerender({ status: 'error', onRetry });
    expect(screen.getByRole('alert')).toHaveTextContent('Verbindung fehlgeschlagen');
    expect(screen.getByRole('alert').querySelector('.empty-state__sub')).toBeNull();
    await rerender({ status: 'error', onRetry, errorSub: 'Prüfe deine Verbindung.' });
    expect(screen.getByRole('alert')).toHaveTextContent('Prüfe deine Verbindung.');
    await fireEvent.click(screen.getByText('Erneut versuchen'));
    expect(onRetry).toHaveBeenCalledOnce();
    await rerender({ status: 'empty', emptyText: 'Keine Turniere', emptyIcon: '🏆' });
    expect(screen.getByText('Keine Turniere')).toBeInTheDocument();
  });
});

describe('page state with its own drawing', () => {
  it('draws a skeleton while loading and an explaining line under the error', async () => {
    const loading = createRawSnippet(() => ({ render: () => '<div data-testid="skeleton"></div>' }));
    const { rerender } = render(PageState, { status: 'loading', loading, loadingText: 'Lade Teams' });
    expect(screen.getByRole('status', { name: 'Lade Teams' })).toContainElement(screen.getByTestId('skeleton'));
    await rerender({ status: 'error', errorSub: 'Prüfe deine Verbindung.', onRetry: () => {} });
    expect(screen.getByRole('alert')).toHaveTextContent('⚠ Verbindung fehlgeschlagen Prüfe deine Verbindung. Erneut versuchen');
  });
});
