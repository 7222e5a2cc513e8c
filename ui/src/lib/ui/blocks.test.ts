import '@testing-library/jest-dom/vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import Button from './Button.svelte';
import Chip from './Chip.svelte';
import Panel from './Panel.svelte';
import SectionHeading from './SectionHeading.svelte';
import Segmented from './Segmented.svelte';
import TabsHarness from './fixtures/TabsHarness.svelte';
import TextFieldHarness from './fixtures/TextFieldHarness.svelte';
import { tabKeyTarget } from './tabs';

const text = (value: string) => createRawSnippet(() => ({ render: () => `<span>${value}</span>` }));

describe('tab bar', () => {
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowRight', 2, 0],
    ['ArrowLeft', 0, 2],
    ['ArrowLeft', 1, 0],
    ['Home', 2, 0],
    ['End', 0, 2],
    ['Enter', 1, null],
    ['ArrowDown', 1, null],
  ])('%s from tab %i goes to %s', (key, from, to) => {
    expect(tabKeyTarget(key, from, 3)).toBe(to);
  });

  it('keeps only the selected tab in the Tab order and links it to its panel', () => {
    render(TabsHarness);
    expect(screen.getByRole('tablist', { name: 'Ansichten' })).toBeInTheDocument();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.getAttribute('tabindex'))).toEqual(['0', '-1', '-1']);
    expect(tabs.map((t) => t.getAttribute('aria-selected'))).toEqual(['true', 'false', 'false']);
    expect(tabs[0]).toHaveAttribute('aria-controls', 't-panel');
    expect(screen.getByRole('tabpanel')).toHaveAccessibleName('Erster');
    expect(screen.getByRole('tab', { name: 'Zweiter 2' })).toBeInTheDocument();
  });

  it('selects and focuses with the keys, and selects on a click', async () => {
    const onSelect = vi.fn();
    render(TabsHarness, { onSelect });
    const [first, second, third] = screen.getAllByRole('tab');
    first.focus();
    await fireEvent.keyDown(first, { key: 'ArrowLeft' });
    expect(third).toHaveFocus();
    expect(third).toHaveAttribute('aria-selected', 'true');
    expect(third).toHaveAttribute('tabindex', '0');
    expect(first).toHaveAttribute('tabindex', '-1');
    await fireEvent.keyDown(third, { key: 'Home' });
    expect(first).toHaveFocus();
    await fireEvent.keyDown(first, { key: 'End' });
    expect(third).toHaveFocus();
    await fireEvent.keyDown(third, { key: 'Enter' });
    expect(third).toHaveAttribute('aria-selected', 'true');
    await fireEvent.click(second);
    expect(second).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tabpanel')).toHaveTextContent('Inhalt b');
    expect(onSelect.mock.calls.map((c) => c[0])).toEqual(['c', 'a', 'c', 'b']);
  });
});

describe('button', () => {
  it.each([
    ['hex', ['btn-hex']],
    ['gold', ['btn--gold']],
    ['quiet', ['btn--quiet']],
    ['ghost', ['btn--ghost']],
    ['frame', ['btn--frame']],
    ['plain', ['btn--plain']],
    ['overlay', ['btn--overlay']],
    ['icon', ['btn--icon']],
    ['tool', ['btn--tool']],
    ['round', ['btn--round']],
    ['back', ['btn--back']],
  ] as const)('draws the %s variant with its own class only', (variant, classes) => {
    render(Button, { variant, label: 'Los', children: text('Los') });
    const button = screen.getByRole('button', { name: 'Los' });
    for (const c of classes) expect(button).toHaveClass(c);
    if (variant !== 'hex') expect(button).not.toHaveClass('btn-hex');
    expect(button).toHaveAttribute('type', 'button');
  });

  it('takes a tone, a submit type and the page placement class', () => {
    render(Button, { tone: 'danger', type: 'submit', class: 'wide', children: text('Team auflösen') });
    const button = screen.getByRole('button', { name: 'Team auflösen' });
    expect(button).toHaveClass('btn-hex', 'danger', 'wide');
    expect(button).toHaveAttribute('type', 'submit');
  });

  it.each(['icon', 'tool', 'round', 'mark', 'glyph', 'fold'] as const)('names a %s button and shows the name as its tooltip', (variant) => {
    render(Button, { variant, label: 'Schließen', children: text('×') });
    expect(screen.getByRole('button', { name: 'Schließen' })).toHaveAttribute('title', 'Schließen');
  });

  it.each(['link', 'add', 'cut', 'inline'] as const)('gives a %s button with words no tooltip of its own', (variant) => {
    render(Button, { variant, children: text('Senden') });
    expect(screen.getByRole('button', { name: 'Senden' })).not.toHaveAttribute('title');
  });

  it('is disabled while told so, and acts once enabled', async () => {
    const onclick = vi.fn();
    const { rerender } = render(Button, { disabled: true, onclick, children: text('Speichern') });
    const button = screen.getByRole('button', { name: 'Speichern' });
    expect(button).toBeDisabled();
    await rerender({ disabled: false, onclick, children: text('Speichern') });
    expect(button).toBeEnabled();
    await fireEvent.click(button);
    expect(onclick).toHaveBeenCalledOnce();
  });
});

describe('heading, panel and chip', () => {
  it('names a panel by its heading, with a lead and a snippet eyebrow in place', () => {
    render(SectionHeading, { title: 'Live Aktivität', id: 'feed', lead: text('•'), eyebrow: text('Season Arc') });
    const heading = screen.getByRole('heading', { level: 2, name: '•Live Aktivität' });
    expect(heading).toHaveAttribute('id', 'feed');
    expect(heading.firstElementChild).toHaveTextContent('•');
    expect(heading.closest('.heading')!.querySelector('.eyebrow')).toHaveTextContent('Season Arc');
    render(Panel, { variant: 'plain', labelledby: 'feed', style: '--k: red', children: text('Inhalt') });
    const region = screen.getByRole('region', { name: '•Live Aktivität' });
    expect(region).toHaveClass('panel--plain');
    expect(region.style.getPropertyValue('--k')).toBe('red');
  });

  it('keeps what follows the title inside the heading, and a box panel takes its name', () => {
    render(SectionHeading, { title: 'Roster', id: 'roster-title', level: 3, size: 'lg', children: text('6/8') });
    render(Panel, { variant: 'box', labelledby: 'roster-title', children: text('Inhalt') });
    expect(screen.getByRole('heading', { level: 3, name: 'Roster 6/8' })).toHaveAttribute('id', 'roster-title');
    expect(screen.getByRole('region', { name: 'Roster 6/8' })).toHaveClass('panel--box');
  });

  it('makes a chip a link or a button when it links or acts', async () => {
    const onclick = vi.fn();
    render(Chip, { size: 'lg', href: 'https://example.org/p', rel: 'noopener noreferrer', children: text('Profil') });
    expect(screen.getByRole('link', { name: 'Profil' })).toHaveAttribute('rel', 'noopener noreferrer');
    const { rerender } = render(Chip, { size: 'lg', onclick, disabled: true, children: text('Sync') });
    const button = screen.getByRole('button', { name: 'Sync' });
    expect(button).toHaveAttribute('type', 'button');
    expect(button).toBeDisabled();
    await rerender({ size: 'lg', onclick, disabled: false, children: text('Sync') });
    await fireEvent.click(button);
    expect(onclick).toHaveBeenCalledOnce();
    expect(button).not.toHaveClass('team-tag');
  });

  it('passes attributes through to a chip', () => {
    render(Chip, { 'aria-hidden': 'true', class: 'no-team', children: text('—') });
    expect(document.querySelector('.team-tag.no-team')).toHaveAttribute('aria-hidden', 'true');
  });
});

describe('toggle row', () => {
  it('presses the selected option only and reports the one clicked', async () => {
    const onSelect = vi.fn();
    const options = [
      { id: 'a', label: 'Punkte' },
      { id: 'b', label: 'A–Z' },
    ];
    const { rerender } = render(Segmented, { options, selected: 'a', onSelect, label: 'Sortierung' });
    expect(screen.getByRole('group', { name: 'Sortierung' })).toBeInTheDocument();
    const [first, second] = screen.getAllByRole('button');
    expect([first, second].map((b) => b.getAttribute('aria-pressed'))).toEqual(['true', 'false']);
    await fireEvent.click(second);
    expect(onSelect).toHaveBeenCalledWith('b');
    await rerender({ options, selected: 'b', onSelect, label: 'Sortierung' });
    expect([first, second].map((b) => b.getAttribute('aria-pressed'))).toEqual(['false', 'true']);
  });
});

describe('section heading', () => {
  it('keeps inline content and the count inside the heading, each read with its space', () => {
    render(SectionHeading, { title: 'Einfluss', level: 3, variant: 'label', count: 2, children: text('Umkämpft') });
    const heading = screen.getByRole('heading', { level: 3 });
    expect(heading).toHaveTextContent(/^Einfluss \(2\) Umkämpft$/);
    expect(heading).toHaveClass('heading__title--inline');
  });
});

describe('text field', () => {
  it.each([
    ['field', false, 'INPUT', 'text-field'],
    ['box', false, 'INPUT', 'text--box'],
    ['glass', false, 'INPUT', 'text--glass'],
    ['box', true, 'TEXTAREA', 'text--box'],
  ] as const)('draws the %s variant (multiline %s) as one %s that binds its value both ways', async (variant, multiline, tag, look) => {
    render(TextFieldHarness, { variant, multiline, initial: 'Hallo' });
    const box = screen.getByRole('textbox', { name: 'Eingabe' });
    expect(box.tagName).toBe(tag);
    expect(box).toHaveClass(look);
    expect(box).toHaveValue('Hallo');
    await fireEvent.input(box, { target: { value: '<b>Welt</b>' } });
    expect(screen.getByTestId('echo')).toHaveTextContent('<b>Welt</b>');
    // The bound element is the box itself, so that a page can focus it.
    await fireEvent.click(screen.getByRole('button', { name: 'Fokus' }));
    expect(box).toHaveFocus();
  });
});
