// The user's fonts from the back end, written as @font-face rules, and the family list.
import { useCallback, useEffect, useState } from 'react';
import { invoke, type FontFamily } from '../../store/backend';
import { assetUrl } from '../../store/paths';
import { useLocale } from '../i18n/LocaleProvider';
import { availableFonts, userFontRules, writeUserFontRules } from './fonts';

export function useFonts(enabled = true) {
  const { locale } = useLocale();
  const [userFonts, setUserFonts] = useState<FontFamily[]>([]);
  const [loading, setLoading] = useState(false);
  const refresh = useCallback(async () => {
    setLoading(true);
    let families: FontFamily[] = [];
    try {
      const answer = await invoke('list_fonts');
      families = Array.isArray(answer) ? answer : [];
    } catch (error) {
      console.warn('[useFonts] list_fonts failed', error);
    }
    setUserFonts(families);
    writeUserFontRules(userFontRules(families, assetUrl));
    setLoading(false);
  }, []);
  useEffect(() => {
    if (enabled) void refresh();
  }, [enabled, refresh]);
  return { availableFonts: availableFonts(userFonts, locale), userFonts, loading, refresh };
}
