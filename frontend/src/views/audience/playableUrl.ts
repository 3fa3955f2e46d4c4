// WebKitGTK's media player loads only http(s) and blob: addresses, not the
// shell's asset: scheme, so video and audio play from the shell's loopback
// media server: the same file, the same scope, with byte ranges so the element
// streams and seeks without reading the file whole. Pictures keep the asset:
// address; only media elements take the address made here.
import { useEffect, useState } from 'react';
import { invokeShell, messageOf } from '../../store/backend';
import { reportOperatorWarning } from '../../store/warnings';

const ASSET_PREFIX = 'asset://localhost/';

/** The media server's address for an asset: address (the encoded path follows
 *  the server's base as it follows the scheme's host); any other address, or no
 *  server, leaves it as it is. */
export function toPlayableUrl(url: string, mediaBase: string | null): string {
  if (!mediaBase || !url.startsWith(ASSET_PREFIX)) return url;
  return mediaBase + url.slice(ASSET_PREFIX.length);
}

// One question to the shell per window; a failed one is asked again by the next media.
let baseRequest: Promise<string | null> | null = null;
let knownBase: string | null | undefined;
let warned = false;

// The operator hears once per window that media will not play here.
function warnOnce(reason: string): void {
  console.error(`media server: ${reason}`);
  if (warned) return;
  warned = true;
  reportOperatorWarning(`Videos and sounds cannot play in this window: ${reason}`);
}

function loadMediaBase(): Promise<string | null> {
  baseRequest ??= invokeShell('plugin:media|base_url', {}).then(
    (base) => {
      knownBase = base;
      if (!base) warnOnce('the media server is not running.');
      return base;
    },
    (error: unknown) => {
      warnOnce(messageOf(error));
      baseRequest = null;
      return null;
    },
  );
  return baseRequest;
}

/** The address a <video> or <audio> element plays `url` from; null until the
 *  shell has said where its media server is (one round trip per window). */
export function usePlayableUrl(url: string): string | null {
  const [base, setBase] = useState<string | null | undefined>(knownBase);
  const needsBase = url.startsWith(ASSET_PREFIX);
  useEffect(() => {
    if (!needsBase || base !== undefined) return;
    let alive = true;
    void loadMediaBase().then((loaded) => {
      if (alive) setBase(loaded);
    });
    return () => {
      alive = false;
    };
  }, [needsBase, base]);
  if (!url) return null;
  if (!needsBase) return url;
  return base === undefined ? null : toPlayableUrl(url, base);
}

/** Forgets the asked address (tests start each case from a fresh window). */
export function forgetMediaBase(): void {
  baseRequest = null;
  knownBase = undefined;
  warned = false;
}
