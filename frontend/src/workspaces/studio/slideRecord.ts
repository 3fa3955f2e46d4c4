// A new deck's slide as the whole record the core stores: the members a deck builder
// sets, and every other member empty, as the core itself reads an absent one.
import type { CustomSlide } from '../../generated/contract';

type SetMembers = Pick<CustomSlide, 'id' | 'background' | 'elements'> & Partial<CustomSlide>;

export const slideRecord = (slide: SetMembers): CustomSlide => ({
  backgroundColor: '',
  backgroundImage: null,
  backgroundVideo: null,
  backgroundVideoLoop: null,
  backgroundVideoMuted: null,
  notes: null,
  groupId: null,
  headerEnabled: null,
  headerHeightPct: null,
  header: null,
  body: null,
  masterRef: null,
  section: null,
  transition: null,
  ...slide,
});
