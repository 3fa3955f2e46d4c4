// Picks the audience window's slice of the store for AudienceView.
import { useConsoleStore } from '../store/consoleStore';
import { AudienceView } from './AudienceView';

export function AudienceWindow({ label }: { label: string }) {
  return <AudienceView label={label} testPatternActive={useConsoleStore((state) => state.testPatternActive)} />;
}
