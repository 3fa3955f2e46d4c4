// The QR code of the pairing link, computed here from the text alone: no picture leaves the
// console and no service is asked.
import { create as createQr } from 'qrcode';

/** The QR code of a text as one SVG path in module units, and its side length. */
export function qrPath(text: string): { size: number; path: string } {
  const { modules } = createQr(text, { errorCorrectionLevel: 'M' });
  const parts: string[] = [];
  for (let row = 0; row < modules.size; row += 1) {
    for (let col = 0; col < modules.size; col += 1) {
      if (modules.get(row, col)) parts.push(`M${col} ${row}h1v1h-1z`);
    }
  }
  return { size: modules.size, path: parts.join('') };
}
