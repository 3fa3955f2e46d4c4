// Entry of the companion page: reads the pairing code from the address once,
// removes it from the address bar, and starts the client on this page's own host.
import '@fontsource-variable/inter/index.css';
import '../ui/theme/tokens.css';
import './companion.css';
import { createRoot } from 'react-dom/client';
import { CompanionApp, defaultDeviceName } from './CompanionApp';
import { RemoteClient, pairingCodeFromHash, type SocketLike } from './client';
import { pickLanguage, translator } from './texts';

const code = pairingCodeFromHash(window.location.hash);
if (code !== null) {
  // The code pairs one device only; it must not stay in the address, the history or a bookmark.
  history.replaceState(null, '', window.location.pathname + window.location.search);
}

const language = pickLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]);
document.documentElement.lang = language;
const t = translator(language);
document.title = t('title');

const client = new RemoteClient({
  url: `wss://${window.location.host}/ws`,
  // The browser's socket has every member SocketLike names; only its handler slots are typed
  // for the browser's own events, which the client's handlers accept.
  openSocket: (url) => new WebSocket(url) as SocketLike,
  storage: window.localStorage,
  random: Math.random,
  setTimer: (run, ms) => window.setTimeout(run, ms),
  clearTimer: (handle) => window.clearTimeout(handle as number),
  isVisible: () => document.visibilityState === 'visible',
});
client.start(code, defaultDeviceName());

const root = document.getElementById('root');
if (root) createRoot(root).render(<CompanionApp client={client} t={t} />);
