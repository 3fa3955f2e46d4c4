// Screenshots of the slide editor's design tools for design review (not a test), at
// 1280x800 and 1920x1080 in English, Spanish and French: the inspector with a text box
// selected, the font picker, the snap menu, the Layout menu, the brand kit, the outline,
// and the template gallery.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node editor-screens.mjs [out-folder]
import { startConsole, screenshotSaver, waitForScript, forEachSizeAndLocale } from "./console-helpers.mjs";

const out = process.argv[2] ?? "/tmp/qv-editor-shots";
// A control's text in the three languages, so the steps find it in any of them.
const TEXTS = {
  studio: ["Presentations", "Presentaciones", "Présentations"],
  text: ["Text", "Texto", "Texte"],
  layout: ["Layout", "Diseño", "Disposition"],
  brand: ["Brand", "Marca", "Marque"],
  outline: ["Outline", "Esquema", "Plan"],
};

const session = await startConsole();
const shot = screenshotSaver(session, out);
const waitFor = (script, what, ...args) => waitForScript(session, script, what, { limitMs: 20000, args });
const clickText = (names, within) => waitFor(`const wanted = arguments[0];
    const control = [...document.querySelectorAll(arguments[1])].find((e) => wanted.includes(e.textContent.trim()));
    if (control) control.click();
    return !!control;`, `the control ${names[0]}`, names, within);
const settle = () => new Promise((done) => setTimeout(done, 600));  // dialogs fade in
const escape = () => session.driver.executeScript(
  "document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");

try {
  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es", "fr"], async (width, height, locale) => {
    const name = (what) => `${width}x${height}-${locale}-${what}`;
    await waitFor(`const names = arguments[0];
      const rail = [...document.querySelectorAll('.qv-rail-button')].find((b) => names.some((n) => (b.title || '').startsWith(n)));
      if (rail && !document.querySelector('[data-active-workspace=studio]')) rail.click();
      return !!document.querySelector('[data-testid=studio-new]');`, "the presentations workspace", TEXTS.studio);
    await session.driver.executeScript("document.querySelector('[data-testid=studio-new]').click();");
    await waitFor("return !!document.querySelector('[data-testid=slide-editor]');", "the editor");
    await clickText(TEXTS.text, "[data-testid=slide-editor] .qv-editor-tools button");
    await waitFor("return !!document.querySelector('[data-testid=editor-inspector]');", "the inspector");
    await shot(name("inspector-text"));
    // The font picker narrowed by a search, then one that finds nothing; the snap menu.
    await session.driver.executeScript("document.querySelector('.qv-font-picker summary').click();");
    const search = await session.driver.findElement({ css: ".qv-font-picker-search" });
    await search.sendKeys("ar");
    await shot(name("font-picker"));
    await search.sendKeys("zz");
    await shot(name("font-picker-none"));
    await escape();
    await session.driver.executeScript("document.querySelector('.qv-editor-snap summary').click();");
    await shot(name("snap-menu"));
    await session.driver.executeScript("document.querySelector('.qv-editor-snap summary').click();");
    await clickText(TEXTS.layout, "[data-testid=slide-editor] .qv-editor-tools summary");
    await shot(name("layout-menu"));
    await clickText(TEXTS.layout, "[data-testid=slide-editor] .qv-editor-tools summary");
    await clickText(TEXTS.brand, "[data-testid=slide-editor] .qv-editor-tools button");
    await settle();
    await shot(name("brand-kit"));
    await escape();
    await clickText(TEXTS.outline, "[data-testid=slide-editor] .qv-editor-tools button");
    await shot(name("outline"));
    await clickText(TEXTS.outline, "[data-testid=slide-editor] .qv-editor-tools button");
    await session.driver.executeScript(`const select = document.querySelector('[data-testid=slide-editor] .qv-editor-tools select');
      const option = [...select.options].find((o) => o.value === 'from-template');
      if (option) { select.value = option.value; select.dispatchEvent(new Event('change', { bubbles: true })); }`);
    await settle();
    await shot(name("templates"));
  });
} finally {
  await session.stop();
}
