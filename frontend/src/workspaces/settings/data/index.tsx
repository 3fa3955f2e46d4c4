// The System sections of the Settings page, by category id.
import type { ComponentType } from 'react';
import { DataBackupSection } from './DataBackupSection';
import './dataSettings.css';

export const SYSTEM_SECTIONS: Readonly<Record<string, ComponentType>> = {
  data: () => <DataBackupSection />,
};
