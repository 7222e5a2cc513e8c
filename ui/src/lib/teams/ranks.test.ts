import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import { buildConfig } from '$lib/core/build-config';
import ChampionIcon from './ChampionIcon.svelte';
import {
  championIcon,
  emblemUrl,
  LOGO_CATALOGUE,
  logoThumbUrl,
  logoUrl,
  lpBar,
  lpDeltaText,
  rankText,
  streakFigure,
  streakHeat,
  streakText,
  tierOf,
  TIERS,
  trophyLook,
  winRate,
} from './ranks';

describe('tier table', () => {
  it('has the ten tiers in order with their colours and emblems', () => {
    expect(TIERS.map((t) => t.name)).toEqual(['Eisen', 'Bronze', 'Silber', 'Gold', 'Platin', 'Smaragd', 'Diamant', 'Meister', 'Großmeister', 'Herausforderer']);
    expect(TIERS.every((t, i) => t.index === i)).toBe(true);
    expect(tierOf('Smaragd')).toMatchObject({ index: 5, color: '#34d399' });
    expect(emblemUrl(tierOf('Großmeister'))).toBe('/ranked/emblem-grandmaster.png');
    expect(emblemUrl(tierOf('Herausforderer'))).toBe('/ranked/emblem-challenger.png');
  });

  it.each(['Unranked', '', 'gold', 'Eisen '])('an unknown tier %j is drawn as Iron in gold at index 0', (name) => {
    expect(tierOf(name)).toEqual({ index: 0, name, color: '#c8aa6e', file: 'iron' });
  });
});

describe('rank rules', () => {
  it.each([
    [{ tier: 'Gold', division: 'IV', lp: 1, label: '' }, 2, '1 LP / 100', 'Gold IV'],
    [{ tier: 'Gold', division: 'II', lp: 0, label: '' }, 2, '0 LP / 100', 'Gold II'],
    [{ tier: 'Platin', division: 'I', lp: 99, label: '' }, 99, '99 LP / 100', 'Platin I'],
    [{ tier: 'Meister', division: '', lp: 250, label: '' }, 100, '250 LP', 'Meister'],
    [{ tier: 'Herausforderer', division: '', lp: 1234, label: '' }, 100, '1.234 LP', 'Herausforderer'],
    [{ tier: 'Meister', division: '', lp: 0, label: '' }, 100, '0 LP', 'Meister'],
  ])('%o fills %i %% labelled %s, reads %s', (rank, percent, label, text) => {
    expect(lpBar(rank)).toEqual({ percent, label });
    expect(rankText(rank)).toBe(text);
  });

  it.each([
    [3, '3er Serie', '+3', 'hot'],
    [2, '2er Serie', '+2', null],
    [0, '—', '0', null],
    [-2, '2 Niederlagen', '-2', null],
    [-4, '4 Niederlagen', '-4', 'cold'],
  ])('streak %i reads %s on rows, %s in the summary, heat %s', (streak, row, figure, heat) => {
    expect(streakText(streak)).toBe(row);
    expect(streakFigure(streak)).toBe(figure);
    expect(streakHeat(streak)).toBe(heat);
  });

  it.each([
    [0, 0, 0],
    [1, 0, 100],
    [2, 1, 67],
    [159, 71, 69],
  ])('%i wins and %i losses give %i %%', (w, l, rate) => expect(winRate(w, l)).toBe(rate));

  it.each([
    [20, '+20 LP'],
    [-15, '-15 LP'],
    [0, '0 LP'],
  ])('LP change %i reads %s', (d, t) => expect(lpDeltaText(d)).toBe(t));
});

describe('images', () => {
  it('builds trophy looks, unknown tiers by their bare key in gold', () => {
    expect(trophyLook('champion')).toEqual({
      label: 'Champions-Pokal',
      color: '#a78bfa',
      image: `${buildConfig.cdragonOrigin}/latest/plugins/rcp-fe-lol-clash/global/default/assets/images/hub/trophies/trophy_16.png`,
      large: true,
    });
    expect(trophyLook('silver').image).toMatch(/trophy_4\.png$/);
    expect(trophyLook('platin')).toEqual({ label: 'platin', color: '#c8aa6e', image: null, large: false });
    expect(trophyLook('constructor').label).toBe('constructor');
  });

  it('builds logo paths with variant 1 for a missing or odd variant, and none without a logo', () => {
    const dir = `${buildConfig.cdragonOrigin}/latest/plugins/rcp-be-lol-game-data/global/default/assets/clash/roster-logos`;
    expect(logoUrl(61, 3)).toBe(`${dir}/61/3.png`);
    expect(logoThumbUrl(61, undefined)).toBe(`${dir}/61/thumb-1.png`);
    expect(logoUrl(61, 9)).toBe(`${dir}/61/1.png`);
    expect(logoUrl(null, 2)).toBeNull();
  });

  it('takes champion squares from their own origin and shows "?" in place of one that fails', async () => {
    expect(buildConfig.championOrigin).not.toBe(buildConfig.cdragonOrigin);
    expect(championIcon("Kai'Sa")).toBe(`${buildConfig.championOrigin}/latest/champion/Kai'Sa/square`);
    expect(championIcon('')).toBeNull();
    render(ChampionIcon, { champion: 'Jinx', size: 46, alt: 'Jinx' });
    const image = screen.getByRole('img', { name: 'Jinx' });
    expect(image.tagName).toBe('IMG');
    await fireEvent.error(image);
    const stand = screen.getByRole('img', { name: 'Jinx' });
    expect(stand.tagName).toBe('SPAN');
    expect(stand).toHaveTextContent('?');
  });

  it('offers the 33 catalogue logos', () => {
    expect(LOGO_CATALOGUE).toHaveLength(33);
    expect(LOGO_CATALOGUE[0]).toBe(52);
    expect(LOGO_CATALOGUE.at(-1)).toBe(87);
    expect(LOGO_CATALOGUE).not.toContain(56);
    expect(LOGO_CATALOGUE).not.toContain(58);
    expect(LOGO_CATALOGUE).not.toContain(75);
  });
});
