// The outline, shown instead of the slide strip: the slides grouped by section with
// their titles. A click makes a slide current; a slide can leave its section, and the
// current slide can be given one.
import './decktools.css';
import { useState } from 'react';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditorShallow, useEditorStore } from '../editorContext';
import type { EditorStore } from '../editorStore';
import { outlineGroups, slideTitle } from './outline';

/** Sets a slide's section (trimmed; an empty text changes nothing): one history step. */
export function setSection(store: EditorStore, index: number, section: string): void {
  const name = section.trim();
  if (!name) return;
  const state = store.getState();
  const slides = [...state.deck.slides];
  if (!slides[index]) return;
  slides[index] = { ...slides[index], section: name };
  state.change({ ...state.deck, slides });
}

/** The slide leaves its section: one history step. */
export function removeSection(store: EditorStore, index: number): void {
  const state = store.getState();
  const slide = state.deck.slides[index];
  if (!slide) return;
  const rest = { ...slide };
  delete rest.section;
  const slides = [...state.deck.slides];
  slides[index] = rest;
  state.change({ ...state.deck, slides });
}

export function Outline() {
  const t = useT();
  const store = useEditorStore();
  const { slides, slideIndex } = useEditorShallow((state) => ({
    slides: state.deck.slides,
    slideIndex: state.slideIndex,
  }));
  const [section, setSectionText] = useState('');
  const groups = outlineGroups(slides);
  const addSection = () => {
    if (!section.trim()) return;
    setSection(store, store.getState().slideIndex, section);
    setSectionText('');
  };
  return (
    <aside className="qv-editor-strip qv-decktools-outline" aria-label={t('editor.outline.title')}>
      <header className="qv-editor-strip-head">
        <span>{t('editor.outline.title')}</span>
        <span className="qv-editor-muted">{t('editor.outline.counts', { n: groups.length, m: slides.length })}</span>
      </header>
      <div className="qv-decktools-outline-body">
        {groups.map((group) => (
          <section key={group.name ?? ''} className="qv-decktools-outline-group">
            <h4>
              <span>{group.name ?? t('editor.outline.ungrouped')}</span>
              <span className="qv-editor-muted">{group.entries.length}</span>
            </h4>
            <ol>
              {group.entries.map(({ index, slide }) => (
                <li key={slide.id} aria-current={index === slideIndex ? 'true' : undefined}>
                  <button
                    type="button"
                    className="qv-decktools-outline-slide"
                    onClick={() => {
                      store.getState().goToSlide(index);
                      store.getState().select([]);
                    }}
                  >
                    <span className="qv-decktools-outline-number">{index + 1}</span>
                    <span>{slideTitle(slide) ?? t('editor.outline.untitled', { n: index + 1 })}</span>
                  </button>
                  {group.name !== null ? (
                    <button type="button" className="qv-editor-link" onClick={() => removeSection(store, index)}>
                      {t('editor.outline.remove')}
                    </button>
                  ) : null}
                </li>
              ))}
            </ol>
          </section>
        ))}
      </div>
      <label className="qv-editor-field qv-decktools-outline-add">
        {t('editor.outline.sectionLabel')}
        <input
          type="text"
          value={section}
          placeholder={t('editor.outline.placeholder')}
          onChange={(event) => setSectionText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              addSection();
            }
          }}
        />
      </label>
      <div className="qv-editor-group">
        <button type="button" className="qv-editor-tool" onClick={addSection}>
          {t('editor.outline.add')}
        </button>
        <button type="button" className="qv-editor-tool" onClick={() => store.getState().set({ outlineOpen: false })}>
          {t('editor.outline.close')}
        </button>
      </div>
    </aside>
  );
}
