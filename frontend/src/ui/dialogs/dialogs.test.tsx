import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { isAnyDialogOpen } from './dialogStack';
import { ConfirmDialog, Modal } from './Modal';

describe('Modal', () => {
  it('focuses its first control, closes on Escape and on the dimming layer, gives focus back', () => {
    function Host() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>Open</button>
          <Modal open={open} onClose={() => setOpen(false)} title="Pick a plan">
            <input aria-label="Name" />
          </Modal>
        </>
      );
    }
    render(<Host />);
    const opener = screen.getByText('Open');
    act(() => opener.focus());
    fireEvent.click(opener);
    expect(isAnyDialogOpen()).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close dialog' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(isAnyDialogOpen()).toBe(false);
    fireEvent.click(opener);
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('Tab and Shift+Tab wrap inside the dialog', () => {
    render(
      <Modal open onClose={() => {}} title="Wrap">
        <input aria-label="Only field" />
      </Modal>,
    );
    const close = screen.getByRole('button', { name: 'Close dialog' });
    const field = screen.getByLabelText('Only field');
    fireEvent.keyDown(close, { key: 'Tab' });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(close, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(field);
  });
});

describe('ConfirmDialog', () => {
  it('stays open and usable when the action fails, closes when it succeeds', async () => {
    const onClose = vi.fn();
    let fail = true;
    const onConfirm = vi.fn(async () => {
      if (fail) throw new Error('nope');
    });
    render(<ConfirmDialog open title="Delete song" confirmLabel="Delete" onConfirm={onConfirm} onClose={onClose} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })));
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: 'Delete' }) as HTMLButtonElement).disabled).toBe(false);
    fail = false;
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a press on the dimming layer does nothing', () => {
    const onClose = vi.fn();
    render(<ConfirmDialog open title="Sure?" confirmLabel="Yes" onConfirm={() => {}} onClose={onClose} />);
    fireEvent.mouseDown(screen.getByRole('alertdialog').parentElement!);
    expect(onClose).not.toHaveBeenCalled();
  });
});
