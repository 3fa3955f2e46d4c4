// The top bar's clock: the only part of the console that re-renders every second.
import { useEffect, useState } from 'react';
import { useLocale } from '../ui/i18n/LocaleProvider';

export function Clock() {
  const { locale } = useLocale();
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  const time = now.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
  return (
    <time className="qv-clock" title={now.toLocaleDateString(locale)} dateTime={now.toISOString()} data-testid="clock">
      {time}
    </time>
  );
}
