// WebKitGTK's media player loads only http(s) and blob: addresses, not the
// shell's asset: scheme, so a video or audio file is read through fetch (which
// the asset scheme serves) and played from a blob: address of its bytes.
import { useEffect, useState } from 'react';

export function usePlayableUrl(url: string): string | null {
  const [playable, setPlayable] = useState<{ from: string; url: string } | null>(null);
  useEffect(() => {
    if (!url) return;
    if (!url.startsWith('asset:')) {
      setPlayable({ from: url, url });
      return;
    }
    let alive = true;
    let objectUrl: string | null = null;
    fetch(url)
      .then((response) => (response.ok ? response.blob() : Promise.reject(new Error(String(response.status)))))
      .then((blob) => {
        if (!alive) return;
        objectUrl = URL.createObjectURL(blob);
        setPlayable({ from: url, url: objectUrl });
      })
      .catch((error: unknown) => console.error(`media load failed: ${String(error)}`));
    return () => {
      alive = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [url]);
  return playable && playable.from === url ? playable.url : null;
}
