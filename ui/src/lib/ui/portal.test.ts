import '@testing-library/jest-dom/vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { describe, expect, it } from 'vitest';
import PortalHarness from './fixtures/PortalHarness.svelte';

describe('portal', () => {
  it('renders outside the transformed container, stays reactive, and leaves nothing behind', async () => {
    const { container } = render(PortalHarness);
    const moved = screen.getByText('Menü 0');
    expect(moved.closest('.sliding')).toBeNull();
    expect(moved.closest('.scale-root')).not.toBeNull();

    await fireEvent.click(screen.getByText('Zählen'));
    expect(screen.getByText('Menü 1')).toBe(moved);

    await fireEvent.click(screen.getByText('Umschalten'));
    await tick();
    expect(screen.queryByText(/Menü/)).toBeNull();
    expect(container.querySelector('.after')).toBeInTheDocument();

    await fireEvent.click(screen.getByText('Umschalten'));
    await tick();
    expect(screen.getByText('Menü 1').closest('.sliding')).toBeNull();
    expect(container.querySelectorAll('.portal-home')).toHaveLength(1);
  });
});
