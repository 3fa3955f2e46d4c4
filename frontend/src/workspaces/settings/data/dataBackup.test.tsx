import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { testTransport } from '../../../bridge';
import type { BackupCreated } from '../../../generated/contract';
import { resetConsoleStore } from '../../../store/consoleStore';
import { callsOf, deferred, fail, flush, installFakeBackend } from '../../../test/fakeBackend';
import { LocaleProvider } from '../../../ui/i18n/LocaleProvider';
import { backupFileName } from './backupLogic';
import { DataBackupSection } from './DataBackupSection';

const FILE = '/home/op/Quorvane-2026-03-07.quorvane-backup';
const created = (files: number, verified: boolean, leftOut: string[] = []): BackupCreated => ({
  path: FILE,
  files,
  verified,
  left_out: leftOut,
});
const show = () =>
  render(
    <LocaleProvider>
      <DataBackupSection now={() => new Date(2026, 2, 7, 23, 59)} />
    </LocaleProvider>,
  );
const press = async (testId: string) => {
  await act(async () => {
    fireEvent.click(screen.getByTestId(testId));
    await flush();
  });
};
const outcome = () => screen.queryByTestId('backup-outcome')?.textContent ?? null;

describe('the backup file name', () => {
  it.each([
    [new Date(2026, 0, 5, 0, 0), 'Quorvane-2026-01-05.quorvane-backup'],
    [new Date(2026, 11, 31, 23, 59), 'Quorvane-2026-12-31.quorvane-backup'],
  ])('%s gives %s by the local calendar', (now, name) => {
    expect(backupFileName(now)).toBe(name);
  });
});

describe('Data & Backup', () => {
  beforeEach(() => {
    resetConsoleStore();
    window.localStorage.removeItem('pref_locale');
    testTransport().sent.length = 0;
  });

  it.each([
    [created(3, true), 'Backup created and verified (3 files)'],
    [created(1, false), 'Backup created (1 files)'],
    [
      created(2, true, ['media/outside.mp4']),
      'Backup created and verified (2 files). Left out (1): media/outside.mp4 (links to places outside the data folder and special files are not backed up)',
    ],
    [
      created(2, true, ['a', 'b', 'c', 'd']),
      'Backup created and verified (2 files). Left out (4): a, b, c, … (links to places outside the data folder and special files are not backed up)',
    ],
  ])('a backup to the chosen file reports %j as "%s"', async (answer, sentence) => {
    installFakeBackend({ 'plugin:dialog|save': FILE, backup_create: answer });
    show();
    await press('backup-create');
    expect(callsOf('plugin:dialog|save')[0].args).toEqual({
      title: 'Save Quorvane backup',
      defaultPath: 'Quorvane-2026-03-07.quorvane-backup',
      filters: [{ name: 'Quorvane Backup', extensions: ['quorvane-backup'] }],
    });
    expect(callsOf('backup_create')[0].args).toEqual({ path: FILE });
    expect(outcome()).toBe(sentence);
  });

  it('a dialog closed without a file does nothing; a refused path is a sentence', async () => {
    installFakeBackend({ 'plugin:dialog|save': null, backup_create: fail('unused') });
    show();
    await press('backup-create');
    expect(callsOf('backup_create')).toHaveLength(0);
    expect(outcome()).toBeNull();

    installFakeBackend({
      'plugin:dialog|save': '/data/media/x.quorvane-backup',
      backup_create: fail("Save backups outside Quorvane's app-data directory"),
    });
    await press('backup-create');
    expect(screen.getByRole('alert').textContent).toBe(
      "Backup failed: Save backups outside Quorvane's app-data directory",
    );
  });

  it('both buttons wait while a backup runs', async () => {
    const held = deferred<BackupCreated>();
    installFakeBackend({ 'plugin:dialog|save': FILE, backup_create: () => held.promise });
    show();
    await press('backup-create');
    expect((screen.getByTestId('backup-restore') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('backup-create').getAttribute('aria-busy')).toBe('true');
    await act(async () => {
      held.resolve(created(2, true));
      await flush();
    });
    expect((screen.getByTestId('backup-restore') as HTMLButtonElement).disabled).toBe(false);
  });

  it('a restore is confirmed, validated and restarts the program', async () => {
    const staged = deferred<null>();
    installFakeBackend({
      'plugin:dialog|open': [FILE],
      backup_stage_restore: () => staged.promise,
      restart_application: null,
    });
    show();
    await press('backup-restore');
    expect(callsOf('plugin:dialog|open')[0].args).toEqual({
      title: 'Choose a Quorvane backup',
      multiple: false,
      directory: false,
      filters: [{ name: 'Quorvane Backup', extensions: ['quorvane-backup'] }],
    });
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Restore this Quorvane backup?');
    expect(dialog.textContent).toContain(
      'Your current Quorvane data and content folders will be replaced after a restart. A timestamped copy of the current data will be kept for recovery.',
    );
    expect(screen.getByTestId('backup-chosen').textContent).toBe(FILE);
    await act(async () => {
      fireEvent.click(screen.getByText('Restore & Restart'));
      await flush();
    });
    expect(screen.getByRole('alertdialog').textContent).toContain('Validating…');
    expect(callsOf('backup_stage_restore')[0].args).toEqual({ path: FILE });
    expect(callsOf('restart_application')).toHaveLength(0);
    await act(async () => {
      staged.resolve(null);
      await flush();
    });
    expect(outcome()).toBe('Backup validated. Restarting Quorvane to restore it…');
    expect(callsOf('restart_application')).toHaveLength(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each([
    [
      { backup_stage_restore: fail('This backup was created by a newer Quorvane version') },
      'Restore failed: This backup was created by a newer Quorvane version',
      0,
    ],
    [
      { backup_stage_restore: null, restart_application: fail('The program has no shell to restart') },
      'The backup is ready, but Quorvane could not restart (The program has no shell to restart). Close and open Quorvane to finish the restore.',
      1,
    ],
  ])('a failed restore step is a sentence on the page (%#)', async (answers, sentence, restarts) => {
    installFakeBackend({ 'plugin:dialog|open': FILE, ...answers });
    show();
    await press('backup-restore');
    await act(async () => {
      fireEvent.click(screen.getByText('Restore & Restart'));
      await flush();
      await flush();
    });
    expect(screen.getByRole('alert').textContent).toBe(sentence);
    expect(callsOf('restart_application')).toHaveLength(restarts);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    // The chosen file is forgotten: the next restore asks for a file again.
    await press('backup-restore');
    expect(callsOf('plugin:dialog|open')).toHaveLength(2);
  });

  it('declining the confirmation stages nothing', async () => {
    installFakeBackend({ 'plugin:dialog|open': FILE, backup_stage_restore: null });
    show();
    await press('backup-restore');
    await act(async () => {
      fireEvent.click(screen.getByText('Cancel'));
      await flush();
    });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(callsOf('backup_stage_restore')).toHaveLength(0);
  });

  it('speaks Spanish', async () => {
    window.localStorage.setItem('pref_locale', 'es');
    installFakeBackend({ 'plugin:dialog|save': FILE, backup_create: created(4, true) });
    show();
    await press('backup-create');
    expect(callsOf('plugin:dialog|save')[0].args).toMatchObject({
      title: 'Guardar copia de seguridad de Quorvane',
    });
    expect(outcome()).toBe('Copia creada y verificada (4 archivos)');
    window.localStorage.removeItem('pref_locale');
  });
});
