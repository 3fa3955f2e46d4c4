// The checked plan before it becomes a deck: its title, objective and warnings, and each
// planned slide with the Scripture that was verified for it.
import type { AiDeckPlan, AiPlannedSlide } from '../../../generated/contract';
import { scripture_label } from '../../../slides/deckPlan';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { ReviewWarnings } from '../dialogParts';

const verifiedOf = (slide: AiPlannedSlide) => slide.scriptures.filter((scripture) => scripture.verses.length > 0);

export function PlanPreview({ plan }: { plan: AiDeckPlan }) {
  const t = useT();
  return (
    <div className="qv-studio-preview" data-testid="ai-preview">
      <h3>{plan.title}</h3>
      <p className="qv-lib-muted">{t('studio.slides.many', { count: plan.slides.length })}</p>
      <p>{plan.objective}</p>
      <ReviewWarnings heading={t('studio.ai.warnings')} warnings={plan.warnings} />
      <ol className="qv-studio-plan">
        {plan.slides.map((slide, index) => {
          const verified = verifiedOf(slide);
          return (
            <li key={index} className="qv-studio-plan-slide">
              <span className="qv-lib-muted">
                {index + 1}. {slide.kind}
                {verified.length > 0 && <span aria-label={t('studio.ai.verifiedMark')}> ✓</span>}
              </span>
              <strong>{slide.title || slide.quote}</strong>
              {slide.body && <p className="qv-studio-plan-body">{slide.body}</p>}
              {slide.bullets.length > 0 && (
                <ul>
                  {slide.bullets.slice(0, 3).map((bullet, at) => (
                    <li key={at}>{bullet}</li>
                  ))}
                </ul>
              )}
              {verified.length > 0 && (
                <span className="qv-lib-muted">
                  {t('studio.ai.verified')}
                  {verified.map(scripture_label).join(' · ')}
                </span>
              )}
            </li>
          );
        })}
      </ol>
      <p className="qv-lib-muted">{t('studio.ai.previewNote')}</p>
    </div>
  );
}
