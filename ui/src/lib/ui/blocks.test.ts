import '@testing-library/jest-dom/vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import Button from './Button.svelte';
import SectionHeading from './SectionHeading.svelte';
import TabsHarness from './fixtures/TabsHarness.svelte';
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
    ['plain', ['btn--plain']],
    ['overlay', ['btn--overlay']],
    ['icon', ['btn--icon']],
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

  it('names an icon button and shows the name as its tooltip', () => {
    render(Button, { variant: 'icon', label: 'Schließen', children: text('×') });
    expect(screen.getByRole('button', { name: 'Schließen' })).toHaveAttribute('title', 'Schließen');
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

describe('section heading', () => {
  it('keeps inline content and the count inside the heading, each read with its space', () => {
    render(SectionHeading, { title: 'Einfluss', level: 3, variant: 'label', count: 2, children: text('Umkämpft') });
    const heading = screen.getByRole('heading', { level: 3 });
    expect(heading).toHaveTextContent(/^Einfluss \(2\) Umkämpft$/);
    expect(heading).toHaveClass('heading__title--inline');
  });
});
