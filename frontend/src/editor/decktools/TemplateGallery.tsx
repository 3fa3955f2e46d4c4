// The template gallery: category tabs, the built-in decks first (up to four slide
// thumbnails each), then the saved templates with their first slide. Inserting puts
// the template's slides after the current slide; deleting removes a saved template.
import './decktools.css';
import { useEffect, useMemo, useState } from 'react';
import type { JsonValue, SlideTemplate } from '../../generated/contract';
import { SlidePreview } from '../../views/audience/SlidePreview';
import type { EditorSlide } from '../../slides/layouts';
import { starterTemplates, templateSlides } from '../../slides/starterDecks';
import { messageOf } from '../../store/backend';
import { useConsoleShallow, useConsoleStore } from '../../store/consoleStore';
import { Button, IconButton } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditor, useEditorStore } from '../editorContext';
import {
  deleteSlideTemplate,
  galleryTabs,
  insertTemplate,
  isDeckTemplate,
  loadSlideTemplates,
  starterAsTemplate,
} from './templates';

const THUMB_WIDTH = 96;
const THUMB_HEIGHT = 54;
const STARTER_THUMBS = 4;
const ALL = '';

function Thumbs({ slides, theme, count }: { slides: unknown[]; theme: JsonValue | null; count: number }) {
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  return (
    <div className="qv-decktools-thumbs">
      {(slides.slice(0, count) as EditorSlide[]).map((slide, index) => (
        <SlidePreview
          key={index}
          slide={slide}
          theme={theme}
          appDataDir={appDataDir}
          width={THUMB_WIDTH}
          height={THUMB_HEIGHT}
        />
      ))}
    </div>
  );
}

export function TemplateGallery() {
  const t = useT();
  const store = useEditorStore();
  const theme = useEditor((state) => state.deck.theme);
  const { templates, loaded } = useConsoleShallow((state) => ({
    templates: state.templates,
    loaded: state.templatesLoaded,
  }));
  const [problem, setProblem] = useState<string | null>(null);
  const [tab, setTab] = useState(ALL);
  const starters = useMemo(() => starterTemplates(), []);
  useEffect(() => {
    loadSlideTemplates().catch((error: unknown) => setProblem(messageOf(error)));
  }, []);

  const close = () => store.getState().set({ galleryOpen: false });
  const shownStarters = starters.filter((starter) => tab === ALL || starter.category === tab);
  const shownTemplates = templates.filter((template) => tab === ALL || template.category === tab);
  const tabs = [ALL, ...galleryTabs(templates)];
  const slideCount = (category: string, n: number) =>
    t(n === 1 ? 'editor.templates.oneSlide' : 'editor.templates.manySlides', { category, n });

  return (
    <Modal
      open
      onClose={close}
      title={t('editor.templates.title')}
      maxWidth={760}
      footer={
        <Button variant="ghost" onClick={close}>
          {t('editor.templates.close')}
        </Button>
      }
    >
      <div className="qv-decktools-tabs" role="tablist">
        {tabs.map((name) => (
          <button
            key={name || 'all'}
            type="button"
            role="tab"
            aria-selected={tab === name}
            className={`qv-editor-tool${tab === name ? ' active' : ''}`}
            onClick={() => setTab(name)}
          >
            {name === ALL ? t('editor.templates.all') : name}
          </button>
        ))}
      </div>
      {problem ? (
        <p role="alert">{t('editor.templates.loadFailed', { error: problem })}</p>
      ) : !loaded ? (
        <p className="qv-editor-muted">{t('editor.templates.loading')}</p>
      ) : null}
      <ul className="qv-decktools-gallery">
        {shownStarters.map((starter) => (
          <li key={starter.name} className="qv-decktools-card">
            <Thumbs slides={starter.slides} theme={theme} count={STARTER_THUMBS} />
            <span className="qv-editor-badge">{t('editor.templates.deck')}</span>
            <strong>{starter.name}</strong>
            <span className="qv-editor-muted">{slideCount(starter.category, starter.slides.length)}</span>
            <Button
              size="sm"
              variant="primary"
              onClick={() => insertTemplate(store, starterAsTemplate(starter, Date.now()))}
            >
              {t('editor.templates.insert')}
            </Button>
          </li>
        ))}
        {shownTemplates.map((template: SlideTemplate) => (
          <li key={template.id} className="qv-decktools-card">
            <Thumbs slides={templateSlides(template)} theme={theme} count={1} />
            <span className="qv-editor-badge">
              {isDeckTemplate(template) ? t('editor.templates.deck') : t('editor.templates.slide')}
            </span>
            <strong>{template.name}</strong>
            <span className="qv-editor-muted">{template.category}</span>
            <div className="qv-editor-group">
              <Button size="sm" variant="primary" onClick={() => insertTemplate(store, template)}>
                {t('editor.templates.insert')}
              </Button>
              <IconButton
                icon="trash"
                label={t('editor.templates.delete', { name: template.name })}
                title={t('editor.templates.delete', { name: template.name })}
                onClick={() => void deleteSlideTemplate(store, template)}
              />
            </div>
          </li>
        ))}
      </ul>
      {shownStarters.length === 0 && shownTemplates.length === 0 ? (
        <p className="qv-editor-muted">{t('editor.templates.empty')}</p>
      ) : null}
    </Modal>
  );
}
