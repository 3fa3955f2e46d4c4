// One page of a song, centred in its box: the lines, the section label above them
// when asked for, and the author under the last page.
import type { CSSProperties } from 'react';
import type { SongSlideData } from '../../generated/contract';

export interface SongPageViewProps {
  page: SongSlideData;
  scale?: number;
  baseSize?: number;
  baseFamily?: string;
  sizeOverride?: number | null;
  familyOverride?: string | null;
  color?: string;
  showSectionLabel?: boolean;
}

const text = (value: unknown): string => (typeof value === 'string' && value ? value : '');
const positive = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;

/** Size, family, colour and weight of a page: overrides first, then the song's own, then the base. */
export function songPageLook(props: SongPageViewProps): {
  size: number;
  family: string;
  color: string;
  weight: string;
} {
  const { page } = props;
  return {
    size: positive(props.sizeOverride) ?? positive(page.font_size) ?? props.baseSize ?? 72,
    family: text(props.familyOverride) || text(page.font) || props.baseFamily || 'Georgia, serif',
    color: text(page.color) || props.color || '#ffffff',
    weight: text(page.font_weight) || 'normal',
  };
}

/** The drawing settings of a full-screen song page (every one optional). */
export type SongPageSettings = Omit<SongPageViewProps, 'page'>;

/** A song page drawn from its payload: the audience windows pass the settings' size,
 *  family, verse colour and label setting; a zone passes its overrides; previews pass none. */
export function renderSongPage(payload: SongSlideData, settings: SongPageSettings = {}) {
  return <SongPageView page={payload} {...settings} />;
}

export function SongPageView(props: SongPageViewProps) {
  const { page, scale = 1, showSectionLabel = false } = props;
  const look = songPageLook(props);
  const lastPage = page.slide_index === page.total_slides - 1;
  const author = lastPage ? text(page.author) : '';
  const lineStyle: CSSProperties = {
    fontSize: `${look.size * 0.85 * scale}pt`,
    fontFamily: look.family,
    fontWeight: look.weight as CSSProperties['fontWeight'],
    color: look.color,
  };
  const lines = Array.isArray(page.lines) ? page.lines : [];
  return (
    <div className="song-page" data-testid="song-page">
      <div className="song-page-inner">
        {showSectionLabel && text(page.section_label) ? (
          <div className="song-page-section" style={{ fontSize: `${18 * scale}pt`, marginBottom: `${1.5 * scale}rem` }}>
            {page.section_label}
          </div>
        ) : null}
        {/* The spaces shrink with the text: a small preview of a four-line page fits as the projector's does. */}
        <div className="song-page-lines" style={{ gap: `${scale}rem` }}>
          {lines.map((line, index) => (
            <p key={index} className="song-page-line" style={lineStyle}>
              {line}
            </p>
          ))}
        </div>
        {author ? (
          <div className="song-page-author" style={{ fontSize: `${16 * scale}pt`, marginTop: `${3 * scale}rem` }}>
            {`— ${author}`}
          </div>
        ) : null}
      </div>
    </div>
  );
}
