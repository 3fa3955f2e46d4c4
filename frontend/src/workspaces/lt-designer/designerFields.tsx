// The designer's editor sections as one table: each row names a template member,
// the control that edits it and when it shows; one loop draws every section.
import type { ReactNode } from 'react';
import type { LtTemplate } from '../../store/backend';
import { Button } from '../../ui/components/Button';
import type { TranslationKey } from '../../ui/i18n/en';
import type { Translate } from '../../ui/i18n/translate';
import {
  Choices,
  ColorField,
  Field,
  FoldSection,
  FontField,
  NumberField,
  Slider,
  TextField,
  Toggle,
} from './DesignerControls';
import { fileNameOf, type MemberName, type TemplateMembers } from './templateLogic';

type MembersOf<T> = { [K in MemberName]: TemplateMembers[K] extends T ? K : never }[MemberName];
type NumberMember = MembersOf<number>;
type FlagMember = MembersOf<boolean>;
type TextMember = MembersOf<string>;

/** What a row reads and writes: the template's members and the designer's own helpers. */
export interface FieldContext {
  t: Translate;
  v<K extends MemberName>(name: K): TemplateMembers[K];
  edit(changes: Partial<LtTemplate>): void;
  fonts: readonly string[];
  openImagePicker(): void;
}

/** [value, label, title] of one choice button; a label that is a sign is given as it is drawn. */
type ChoiceRow = readonly [string, TranslationKey | { sign: string }, TranslationKey?];

type Row = (
  | {
      kind: 'slider';
      member: NumberMember;
      label: TranslationKey;
      min: number;
      max: number;
      step?: number;
      unit?: string;
    }
  | { kind: 'number'; member: NumberMember; label: TranslationKey; min: number; max: number }
  | { kind: 'color'; member: TextMember; label: TranslationKey }
  | { kind: 'toggle'; member: FlagMember; label: TranslationKey }
  | { kind: 'text'; member: TextMember; label: TranslationKey; placeholder?: string }
  | { kind: 'font'; member: TextMember; label: TranslationKey }
  | {
      kind: 'choices';
      member: TextMember;
      label: TranslationKey;
      choices: readonly ChoiceRow[];
      /** Drawn inside a labelled field row. */
      inField?: boolean;
      /** Shown as chosen while the member is empty. */
      emptyAs?: string;
    }
  /** Bold, italic and capitals of one text style, as pressed buttons. */
  | { kind: 'styleFlags'; prefix: 'primary' | 'secondary'; label: TranslationKey }
  | { kind: 'note'; text: TranslationKey }
  | { kind: 'group'; heading?: TranslationKey; note?: TranslationKey; rows: readonly Row[]; row?: boolean }
  | { kind: 'custom'; render(context: FieldContext): ReactNode }
) & {
  testId?: string;
  /** The row shows only while this holds. */
  when?(context: FieldContext): boolean;
};

export interface DesignerSection {
  title: TranslationKey;
  testId: string;
  initiallyOpen?: boolean;
  rows: readonly Row[];
}

const ROWS = ['top', 'middle', 'bottom'] as const;
const COLUMNS = ['left', 'center', 'right'] as const;
const ARROWS = ['↖', '↑', '↗', '←', '·', '→', '↙', '↓', '↘'];

const positionWord = (t: Translate, word: string) =>
  (ROWS as readonly string[]).includes(word) || (COLUMNS as readonly string[]).includes(word)
    ? t(`ltd.pos.${word}` as TranslationKey)
    : word;

function PositionGrid({ t, v, edit }: FieldContext) {
  return (
    <>
      <Field label={t('ltd.position')}>
        <div className="qv-ltd-grid" role="group" aria-label={t('ltd.position')} data-testid="lt-position">
          {ROWS.map((row, r) =>
            COLUMNS.map((column, c) => {
              const chosen = v('vAlign') === row && v('hAlign') === column;
              const title = `${t(`ltd.pos.${row}`)} ${t(`ltd.pos.${column}`)}`;
              return (
                <button
                  key={`${row}-${column}`}
                  type="button"
                  title={title}
                  aria-label={title}
                  aria-pressed={chosen}
                  className={chosen ? 'is-current' : undefined}
                  data-cell={`${row}-${column}`}
                  onClick={() => edit({ vAlign: row, hAlign: column })}
                >
                  {ARROWS[r * 3 + c]}
                </button>
              );
            }),
          )}
        </div>
      </Field>
      <p className="qv-ltd-note" data-testid="lt-active-position">
        {t('ltd.active')}
        {positionWord(t, String(v('vAlign')))} {positionWord(t, String(v('hAlign')))}
      </p>
    </>
  );
}

const STYLE_FLAGS = [
  ['Bold', 'ltd.bold', 'ltd.boldTitle'],
  ['Italic', 'ltd.italic', 'ltd.italicTitle'],
  ['Uppercase', 'ltd.upper', 'ltd.upperTitle'],
] as const;

const STYLES: readonly ChoiceRow[] = [
  ['primary', 'ltd.style.primary'],
  ['secondary', 'ltd.style.secondary'],
  ['label', 'ltd.style.label'],
];
const STYLES_OR_NONE: readonly ChoiceRow[] = [...STYLES, ['none', 'ltd.style.none']];

const typeSet = (prefix: 'primary' | 'secondary', heading: TranslationKey, sizes: [number, number]): Row => ({
  kind: 'group',
  heading,
  testId: `lt-${prefix}`,
  rows: [
    { kind: 'font', member: `${prefix}Font`, label: 'ltd.font', testId: `lt-${prefix}Font` },
    { kind: 'slider', member: `${prefix}Size`, label: 'ltd.size', min: sizes[0], max: sizes[1], unit: 'px' },
    {
      kind: 'group',
      row: true,
      rows: [
        { kind: 'color', member: `${prefix}Color`, label: 'ltd.color' },
        { kind: 'styleFlags', prefix, label: heading },
      ],
    },
  ],
});

const ENTRY: readonly ChoiceRow[] = [
  ['slide-up', 'ltd.anim.up'],
  ['slide-left', 'ltd.anim.left'],
  ['slide-right', 'ltd.anim.right'],
  ['fade', 'ltd.anim.fade'],
];
const on = (member: FlagMember) => (context: FieldContext) => context.v(member);
const ticker = on('scrollEnabled');

export const DESIGNER_SECTIONS: readonly DesignerSection[] = [
  {
    title: 'ltd.sec.layout',
    testId: 'lt-sec-layout',
    rows: [
      { kind: 'custom', render: (context) => <PositionGrid {...context} /> },
      { kind: 'note', text: 'ltd.offsetNote' },
      { kind: 'slider', member: 'widthPct', label: 'ltd.width', min: 10, max: 100, unit: '%', testId: 'lt-widthPct' },
      { kind: 'slider', member: 'offsetX', label: 'ltd.offsetX', min: -960, max: 960, unit: 'px' },
      { kind: 'slider', member: 'offsetY', label: 'ltd.offsetY', min: -540, max: 540, unit: 'px' },
      { kind: 'slider', member: 'paddingX', label: 'ltd.padX', min: 0, max: 120, unit: 'px' },
      { kind: 'slider', member: 'paddingY', label: 'ltd.padY', min: 0, max: 80, unit: 'px' },
      { kind: 'slider', member: 'borderRadius', label: 'ltd.radius', min: 0, max: 100, unit: 'px' },
      {
        kind: 'custom',
        render: ({ t, v, edit }) => (
          <Field label={t('ltd.fullWidth')}>
            <Button
              size="xs"
              variant={v('widthPct') >= 100 ? 'primary' : 'ghost'}
              aria-pressed={v('widthPct') >= 100}
              data-testid="lt-full-width"
              onClick={() => edit({ widthPct: 100, borderRadius: 0, hAlign: 'center', offsetX: 0 })}
            >
              {t('ltd.apply')}
            </Button>
          </Field>
        ),
      },
    ],
  },
  {
    title: 'ltd.sec.background',
    testId: 'lt-sec-background',
    rows: [
      {
        kind: 'choices',
        member: 'bgType',
        label: 'ltd.fill',
        testId: 'lt-bgType',
        choices: [
          ['solid', 'ltd.fill.solid'],
          ['gradient', 'ltd.fill.gradient'],
          ['image', 'ltd.fill.image'],
          ['transparent', 'ltd.fill.none'],
        ],
      },
      {
        kind: 'color',
        member: 'bgColor',
        label: 'ltd.color',
        testId: 'lt-bgColor',
        when: ({ v }) => v('bgType') === 'solid',
      },
      { kind: 'color', member: 'bgColor', label: 'ltd.from', when: ({ v }) => v('bgType') === 'gradient' },
      { kind: 'color', member: 'bgGradientEnd', label: 'ltd.to', when: ({ v }) => v('bgType') === 'gradient' },
      {
        kind: 'custom',
        when: ({ v }) => v('bgType') === 'image',
        render: ({ t, v, openImagePicker }) => (
          <Button size="sm" variant="ghost" icon="image" data-testid="lt-choose-image" onClick={openImagePicker}>
            {v('bgImagePath') ? fileNameOf(v('bgImagePath')) : t('ltd.chooseImage')}
          </Button>
        ),
      },
      { kind: 'slider', member: 'bgOpacity', label: 'ltd.opacity', min: 0, max: 100, unit: '%' },
      { kind: 'toggle', member: 'bgBlur', label: 'ltd.glassBlur', testId: 'lt-bgBlur' },
      { kind: 'slider', member: 'bgBlurAmount', label: 'ltd.blurAmt', min: 0, max: 40, unit: 'px', when: on('bgBlur') },
      { kind: 'toggle', member: 'boxShadow', label: 'ltd.boxShadow', testId: 'lt-boxShadow' },
      { kind: 'color', member: 'boxShadowColor', label: 'ltd.shadowColor', when: on('boxShadow') },
      {
        kind: 'slider',
        member: 'boxShadowBlur',
        label: 'ltd.shadowBlur',
        min: 0,
        max: 100,
        unit: 'px',
        when: on('boxShadow'),
      },
    ],
  },
  {
    title: 'ltd.sec.borders',
    testId: 'lt-sec-borders',
    rows: [
      { kind: 'toggle', member: 'accentEnabled', label: 'ltd.accentBar', testId: 'lt-accentEnabled' },
      {
        kind: 'choices',
        member: 'accentSide',
        label: 'ltd.side',
        testId: 'lt-accentSide',
        when: on('accentEnabled'),
        choices: [
          ['left', 'ltd.side.l', 'ltd.pos.left'],
          ['right', 'ltd.side.r', 'ltd.pos.right'],
          ['top', 'ltd.side.t', 'ltd.pos.top'],
          ['bottom', 'ltd.side.b', 'ltd.pos.bottom'],
        ],
      },
      { kind: 'color', member: 'accentColor', label: 'ltd.color', when: on('accentEnabled') },
      {
        kind: 'slider',
        member: 'accentWidth',
        label: 'ltd.width',
        min: 1,
        max: 40,
        unit: 'px',
        when: on('accentEnabled'),
      },
      { kind: 'toggle', member: 'borderEnabled', label: 'ltd.fullBorder', testId: 'lt-borderEnabled' },
      { kind: 'color', member: 'borderColor', label: 'ltd.color', when: on('borderEnabled') },
      {
        kind: 'slider',
        member: 'borderWidth',
        label: 'ltd.width',
        min: 1,
        max: 20,
        unit: 'px',
        when: on('borderEnabled'),
      },
    ],
  },
  {
    title: 'ltd.sec.typography',
    testId: 'lt-sec-typography',
    rows: [
      typeSet('primary', 'ltd.primary', [12, 120]),
      typeSet('secondary', 'ltd.secondary', [10, 80]),
      { kind: 'toggle', member: 'textShadow', label: 'ltd.textShadow', testId: 'lt-textShadow' },
      {
        kind: 'color',
        member: 'textShadowColor',
        label: 'ltd.color',
        testId: 'lt-textShadowColor',
        when: on('textShadow'),
      },
      {
        kind: 'slider',
        member: 'textShadowBlur',
        label: 'ltd.blur',
        min: 0,
        max: 20,
        unit: 'px',
        when: on('textShadow'),
      },
      { kind: 'toggle', member: 'textOutline', label: 'ltd.textOutline', testId: 'lt-textOutline' },
      { kind: 'color', member: 'textOutlineColor', label: 'ltd.color', when: on('textOutline') },
      {
        kind: 'slider',
        member: 'textOutlineWidth',
        label: 'ltd.width',
        min: 0.1,
        max: 5,
        step: 0.1,
        unit: 'px',
        testId: 'lt-textOutlineWidth',
        when: on('textOutline'),
      },
      { kind: 'number', member: 'maxLines', label: 'ltd.maxLines', min: 0, max: 10, testId: 'lt-maxLines' },
      {
        kind: 'group',
        heading: 'ltd.songLabel',
        rows: [
          { kind: 'toggle', member: 'labelVisible', label: 'ltd.showLabel', testId: 'lt-labelVisible' },
          {
            kind: 'slider',
            member: 'labelSize',
            label: 'ltd.size',
            min: 8,
            max: 60,
            unit: 'px',
            when: on('labelVisible'),
          },
          { kind: 'color', member: 'labelColor', label: 'ltd.color', when: on('labelVisible') },
          { kind: 'toggle', member: 'labelUppercase', label: 'ltd.uppercase', when: on('labelVisible') },
        ],
      },
      {
        kind: 'group',
        heading: 'ltd.contentStyles',
        note: 'ltd.contentStylesNote',
        rows: [
          {
            kind: 'choices',
            inField: true,
            member: 'nameStyle',
            label: 'ltd.headline',
            choices: STYLES,
            testId: 'lt-nameStyle',
          },
          {
            kind: 'choices',
            inField: true,
            member: 'titleStyle',
            label: 'ltd.subline',
            choices: STYLES_OR_NONE,
            testId: 'lt-titleStyle',
          },
          {
            kind: 'choices',
            inField: true,
            member: 'labelStyle',
            label: 'ltd.label',
            choices: STYLES_OR_NONE,
            testId: 'lt-labelStyle',
          },
        ],
      },
    ],
  },
  {
    title: 'ltd.sec.motion',
    testId: 'lt-sec-motion',
    initiallyOpen: false,
    rows: [
      {
        kind: 'choices',
        inField: true,
        member: 'variant',
        label: 'ltd.layout',
        testId: 'lt-variant',
        choices: [
          ['classic', 'ltd.variant.classic'],
          ['modern', 'ltd.variant.modern'],
          ['banner', 'ltd.variant.banner'],
          ['plaque', 'ltd.variant.plaque'],
        ],
      },
      { kind: 'note', text: 'ltd.layoutNote' },
      {
        kind: 'choices',
        inField: true,
        member: 'animation',
        label: 'ltd.fallbackAnim',
        choices: [
          ['slide-up', 'ltd.anim.up'],
          ['slide-left', 'ltd.anim.left'],
          ['fade', 'ltd.anim.fade'],
          ['none', 'ltd.anim.none'],
        ],
      },
      {
        kind: 'choices',
        inField: true,
        member: 'entryAnimation',
        label: 'ltd.entry',
        testId: 'lt-entryAnimation',
        emptyAs: 'none',
        choices: [...ENTRY, ['blur-in', 'ltd.anim.blur'], ['none', 'ltd.anim.none']],
      },
      {
        kind: 'choices',
        inField: true,
        member: 'exitAnimation',
        label: 'ltd.exit',
        emptyAs: 'none',
        choices: [...ENTRY, ['blur-out', 'ltd.anim.out'], ['none', 'ltd.anim.none']],
      },
      { kind: 'slider', member: 'animationDuration', label: 'ltd.enter', min: 0.1, max: 3, step: 0.1, unit: 's' },
      { kind: 'slider', member: 'exitDuration', label: 'ltd.exit', min: 0.1, max: 3, step: 0.1, unit: 's' },
      {
        kind: 'slider',
        member: 'autoHideSeconds',
        label: 'ltd.autoHide',
        min: 0,
        max: 60,
        unit: 's',
        testId: 'lt-autoHide',
        when: (context) => !ticker(context),
      },
      {
        kind: 'text',
        member: 'bannerBadgeText',
        label: 'ltd.badgeText',
        placeholder: 'LIVE',
        testId: 'lt-badgeText',
        when: ({ v }) => v('variant') === 'banner',
      },
      { kind: 'toggle', member: 'scrollEnabled', label: 'ltd.ticker', testId: 'lt-scrollEnabled' },
      {
        kind: 'group',
        when: ticker,
        rows: [
          {
            kind: 'choices',
            inField: true,
            member: 'scrollDirection',
            label: 'ltd.direction',
            choices: [
              ['rtl', { sign: 'RTL' }],
              ['ltr', { sign: 'LTR' }],
            ],
          },
          { kind: 'slider', member: 'scrollSpeed', label: 'ltd.speed', min: 1, max: 10 },
          { kind: 'text', member: 'scrollSeparator', label: 'ltd.separator' },
          { kind: 'number', member: 'scrollCount', label: 'ltd.cycles', min: 0, max: 100 },
          {
            kind: 'slider',
            member: 'autoHideSeconds',
            label: 'ltd.autoHide',
            min: 0,
            max: 120,
            unit: 's',
            testId: 'lt-autoHide',
          },
        ],
      },
    ],
  },
];

/** One row of the table, drawn (or nothing, while its condition does not hold). */
function DesignerRow({ row, context }: { row: Row; context: FieldContext }): ReactNode {
  const { t, v, edit } = context;
  if (row.when && !row.when(context)) return null;
  const set = (member: MemberName) => (value: unknown) => edit({ [member]: value });
  switch (row.kind) {
    case 'slider':
      return (
        <Slider
          label={t(row.label)}
          value={v(row.member)}
          min={row.min}
          max={row.max}
          step={row.step}
          unit={row.unit}
          onChange={set(row.member)}
          testId={row.testId}
        />
      );
    case 'number':
      return (
        <NumberField
          label={t(row.label)}
          value={v(row.member)}
          min={row.min}
          max={row.max}
          onChange={set(row.member)}
          testId={row.testId}
        />
      );
    case 'color':
      return <ColorField label={t(row.label)} value={v(row.member)} onChange={set(row.member)} testId={row.testId} />;
    case 'toggle':
      return <Toggle label={t(row.label)} checked={v(row.member)} onChange={set(row.member)} testId={row.testId} />;
    case 'text':
      return (
        <TextField
          label={t(row.label)}
          value={String(v(row.member))}
          placeholder={row.placeholder}
          onChange={set(row.member)}
          testId={row.testId}
        />
      );
    case 'font':
      return (
        <FontField
          label={t(row.label)}
          value={String(v(row.member))}
          families={context.fonts}
          onChange={set(row.member)}
          testId={row.testId}
        />
      );
    case 'choices': {
      const choices = (
        <Choices
          label={t(row.label)}
          current={String(v(row.member) || (row.emptyAs ?? ''))}
          onChoose={set(row.member)}
          testId={row.testId}
          choices={row.choices.map(([value, label, title]) => ({
            value,
            label: typeof label === 'string' ? t(label) : label.sign,
            ...(title ? { title: t(title) } : {}),
          }))}
        />
      );
      return row.inField ? <Field label={t(row.label)}>{choices}</Field> : choices;
    }
    case 'styleFlags':
      return (
        <div className="qv-ltd-choices" role="group" aria-label={t(row.label)}>
          {STYLE_FLAGS.map(([suffix, text, title]) => {
            const member = `${row.prefix}${suffix}` as const;
            const pressed = v(member);
            return (
              <button
                key={suffix}
                type="button"
                aria-pressed={pressed}
                aria-label={t(title)}
                title={t(title)}
                className={pressed ? 'is-current' : undefined}
                data-testid={`lt-${member}`}
                onClick={() => edit({ [member]: !pressed })}
              >
                {t(text)}
              </button>
            );
          })}
        </div>
      );
    case 'note':
      return <p className="qv-ltd-note">{t(row.text)}</p>;
    case 'custom':
      return row.render(context);
    case 'group': {
      const rows = <DesignerRows rows={row.rows} context={context} />;
      if (row.row) return <div className="qv-ltd-row">{rows}</div>;
      if (!row.heading) return rows;
      return (
        <div className="qv-ltd-group" data-testid={row.testId}>
          <h4 className="qv-ltd-subhead">{t(row.heading)}</h4>
          {row.note && <p className="qv-ltd-note">{t(row.note)}</p>}
          {rows}
        </div>
      );
    }
  }
}

function DesignerRows({ rows, context }: { rows: readonly Row[]; context: FieldContext }) {
  return rows.map((row, index) => <DesignerRow key={index} row={row} context={context} />);
}

/** Every section of the table, in order. */
export function DesignerSections({ context }: { context: FieldContext }) {
  return DESIGNER_SECTIONS.map((section) => (
    <FoldSection
      key={section.testId}
      title={context.t(section.title)}
      initiallyOpen={section.initiallyOpen}
      testId={section.testId}
    >
      <DesignerRows rows={section.rows} context={context} />
    </FoldSection>
  ));
}
