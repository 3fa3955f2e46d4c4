// Picks the audience window's slice of the store for AudienceView.
import { useTestPatternActive } from '../store';
import { AudienceView } from './AudienceView';

export function AudienceWindow({ label }: { label: string }) {
  return <AudienceView label={label} testPatternActive={useTestPatternActive()} />;
}
