import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Schedule } from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { PREF_KEYS } from '../../store/prefs';
import { callsOf, fail, fakeServiceStore, flush, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import ScheduleView from './ScheduleView';

const verse = (n: number): DisplayItem => ({
  type: 'Verse',
  data: { book: 'John', chapter: 3, verse: n, text: `v${n}`, version: 'KJV' },
});
const service = (id: string, name: string, verses: number[]): Schedule => ({
  id,
  name,
  items: verses.map((n) => ({ id: `${id}-${n}`, item: verse(n) })),
});

async function showPlan(saved: Schedule[], openId: string) {
  const store = fakeServiceStore(saved);
  installFakeBackend(store.answers);
  const open = saved.find((known) => known.id === openId);
  seedConsoleStore({
    services: saved.map((known) => ({ id: known.id, name: known.name, item_count: known.items.length, updated_at: 1 })),
    activeServiceId: openId,
    scheduleEntries: open?.items ?? [],
    activeScheduleIdx: 0,
  });
  consoleStore.getState().setListLoad('schedule', null);
  render(
    <LocaleProvider>
      <ScheduleView />
    </LocaleProvider>,
  );
  return store;
}

const shownLabels = () => screen.queryAllByRole('listitem').map((row) => row.textContent);

describe('the service manager', () => {
  it('opens any saved service, keeps the one left, and remembers the one opened for the next start', async () => {
    const { saved } = await showPlan([service('sun', 'Sunday', [16, 17]), service('eve', 'Evening', [1])], 'sun');
    act(() =>
      consoleStore
        .getState()
        .setScheduleEntries([...consoleStore.getState().scheduleEntries, { id: 'x', item: verse(18) }]),
    );
    await act(async () => {
      fireEvent.change(screen.getByTestId('service-picker'), { target: { value: 'eve' } });
      await flush();
    });
    expect(consoleStore.getState().activeServiceId).toBe('eve');
    expect(consoleStore.getState().activeScheduleIdx).toBeNull();
    expect(shownLabels()).toEqual([expect.stringContaining('John 3:1')]);
    expect(saved.get('sun')?.items).toHaveLength(3);
    expect(window.localStorage.getItem(PREF_KEYS.activeServiceId)).toBe('eve');
  });

  it('makes a new empty service under the typed name and opens it', async () => {
    const { saved } = await showPlan([service('sun', 'Sunday', [16])], 'sun');
    fireEvent.change(screen.getByTestId('new-service-name'), { target: { value: '  Good Friday ' } });
    await act(async () => {
      fireEvent.submit(screen.getByTestId('new-service-name'));
      await flush();
      await flush();
    });
    const made = [...saved.values()].find((known) => known.name === 'Good Friday');
    expect(made?.items).toEqual([]);
    expect(consoleStore.getState().activeServiceId).toBe(made?.id);
    expect(consoleStore.getState().services.map((known) => known.name)).toContain('Good Friday');
    expect(screen.getByTestId('service-picker')).toHaveProperty('value', made?.id);
    expect((screen.getByTestId('new-service-name') as HTMLInputElement).value).toBe('');
  });

  it('a service that cannot be read leaves the open plan as it was and says why', async () => {
    await showPlan([service('sun', 'Sunday', [16]), service('eve', 'Evening', [1])], 'sun');
    installFakeBackend({
      ...fakeServiceStore([service('sun', 'Sunday', [16])]).answers,
      load_service: fail('disk error'),
    });
    await act(async () => {
      fireEvent.change(screen.getByTestId('service-picker'), { target: { value: 'eve' } });
      await flush();
    });
    expect(consoleStore.getState().activeServiceId).toBe('sun');
    expect(consoleStore.getState().scheduleEntries).toHaveLength(1);
    expect(consoleStore.getState().backendError).toBe('Open service failed: disk error');
    expect(callsOf('load_service')).toHaveLength(1);
  });
});

describe("the plan's labels speak the operator's language", () => {
  const song: DisplayItem = {
    type: 'Song',
    data: { song_id: 's1', title: 'Cuán grande es Él', section_label: 'Verse 1', slide_index: 0 },
  } as unknown as DisplayItem;
  const slide: DisplayItem = {
    type: 'CustomSlide',
    data: { presentation_id: 'd1', presentation_name: 'Anuncios', slide_index: 0, slide_count: 3 },
  } as unknown as DisplayItem;

  it.each([
    { locale: 'en', expected: ['Song: Cuán grande es Él (Verse 1)', 'Anuncios – Slide 1', 'John 3:16'] },
    { locale: 'es', expected: ['Canción: Cuán grande es Él (Verse 1)', 'Anuncios – Diapositiva 1', 'John 3:16'] },
    { locale: 'fr', expected: ['Chant : Cuán grande es Él (Verse 1)', 'Anuncios – Diapositive 1', 'John 3:16'] },
  ])('$locale', async ({ locale, expected }) => {
    window.localStorage.setItem(PREF_KEYS.locale, locale);
    try {
      const plan: Schedule = {
        id: 'sun',
        name: 'Sunday',
        items: [
          { id: 'a', item: song },
          { id: 'b', item: slide },
          { id: 'c', item: verse(16) },
        ],
      };
      await showPlan([plan], 'sun');
      const labels = [...document.querySelectorAll('.qv-plan-label')].map((label) => label.textContent);
      expect(labels).toEqual(expected);
    } finally {
      window.localStorage.removeItem(PREF_KEYS.locale);
    }
  });
});
