// Local paths of media files and the addresses the page loads them from.

/** The shell's file-to-URL conversion for the "asset" scheme. */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

export function resolveAssetUrl(path: string, appDataDir: string | null): string {
  if (!path) return '';
  if (!appDataDir || path.startsWith('/') || /^[A-Za-z]:\\/.test(path)) return assetUrl(path);
  const separator = appDataDir.includes('\\') ? '\\' : '/';
  return assetUrl(`${appDataDir}${separator}media${separator}${path}`);
}

export function toLibraryRelativePath(path: string, appDataDir: string | null): string {
  if (!path) return '';
  if (!appDataDir) return path;
  const separator = appDataDir.includes('\\') ? '\\' : '/';
  // The folder itself with its separator: "media2" beside "media" is not inside it.
  const prefix = `${appDataDir}${separator}media${separator}`;
  return path.startsWith(prefix) ? path.slice(prefix.length) : path;
}
