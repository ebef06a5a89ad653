// The stylesheet as the browser computes it: shared controls, the brand's colours, the breakpoint.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { waitForScreen } from '@zorvik/testkit/screens';
import { openPage } from './stack/browser.mjs';
import { startStack } from './stack/stack.mjs';

/** Waits until the transitions running on `locator`'s element have ended. */
async function transitionsDone(locator) {
  await locator.evaluate(async (el) => {
    for (let running = el.getAnimations(); running.length > 0; running = el.getAnimations()) {
      await Promise.allSettled(running.map((a) => a.finished));
    }
  });
}

let stack;
const views = [];
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.close();
});
afterEach(async () => {
  for (const view of views.splice(0)) await view.context.close();
});

async function welcome(options = {}, brand) {
  const view = await openPage(stack.browser, options);
  views.push(view);
  if (brand) {
    await view.context.route('**/branding/brand.json', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify(brand) }));
  }
  await view.page.goto(`${APP_ORIGIN}/`);
  await waitForScreen(view.page, 'welcome');
  return view.page;
}

/** Computed values of `props` for an element made from `html` inside the page's root. */
function computed(page, html, props) {
  return page.evaluate(
    ({ html, props }) => {
      const host = document.createElement('div');
      host.innerHTML = html;
      document.body.appendChild(host);
      const el = host.querySelector('[data-probe]') ?? host.firstElementChild;
      const style = getComputedStyle(el);
      const out = Object.fromEntries(props.map((p) => [p, style.getPropertyValue(p).trim()]));
      host.remove();
      return out;
    },
    { html, props },
  );
}

describe('breakpoint at 640 px', () => {
  const probes = [
    { html: '<div class="zc-grid" data-cols="3"></div>', prop: '--cols', narrow: '2', wide: '3' },
    { html: '<div class="zc-grid" data-cols="4"></div>', prop: '--cols', narrow: '2', wide: '4' },
    { html: '<div class="zc-grid" data-cols="2"></div>', prop: '--cols', narrow: '2', wide: '2' },
    { html: '<div class="zc-spotlight-strip"></div>', prop: 'height', narrow: '92px', wide: '130px' },
    { html: '<div class="zc-tile-wrap zc-tile-wrap--small"></div>', prop: 'flex-basis', narrow: '96px', wide: '160px' },
    { html: '<button class="zc-view-btn"></button>', prop: 'width', narrow: '32px', wide: '30px' },
    { html: '<button class="zc-view-btn"></button>', prop: 'height', narrow: '32px', wide: '30px' },
  ];
  for (const [width, key] of [[640, 'narrow'], [641, 'wide']]) {
    test(`at ${width} px the ${key} rules apply`, async () => {
      const page = await welcome({ width, height: 700 });
      for (const probe of probes) {
        const value = (await computed(page, probe.html, [probe.prop]))[probe.prop];
        assert.equal(value, probe[key], `${probe.html} ${probe.prop}`);
      }
      // Nothing outside the room changes at the breakpoint.
      const btn = await computed(page, '<button class="zc-btn">x</button>', ['padding', 'font-size']);
      assert.deepEqual(btn, { padding: '14px 18px', 'font-size': '15px' });
    });
  }
});

describe('shared controls', () => {
  test('buttons, fields, messages and the spinner', async () => {
    const page = await welcome();
    assert.deepEqual(
      await computed(page, '<button class="zc-btn">x</button>', ['background-color', 'color', 'border-radius', 'font-weight', 'width']),
      { 'background-color': 'rgb(255, 215, 0)', color: 'rgb(13, 10, 11)', 'border-radius': '10px', 'font-weight': '600', width: await page.evaluate(() => `${document.body.clientWidth}px`) },
    );
    assert.deepEqual(
      await computed(page, '<button class="zc-btn zc-btn--ghost">x</button>', ['background-color', 'border-top', 'color']),
      { 'background-color': 'rgba(0, 0, 0, 0)', 'border-top': '1px solid rgb(47, 42, 43)', color: 'rgb(235, 227, 231)' },
    );
    assert.deepEqual(
      await computed(page, '<button class="zc-btn" disabled>x</button>', ['opacity', 'cursor']),
      { opacity: '0.45', cursor: 'not-allowed' },
    );
    assert.equal((await computed(page, '<div><button class="zc-btn">a</button><button class="zc-btn" data-probe>b</button></div>', ['margin-top']))['margin-top'], '10px');
    assert.equal((await computed(page, '<div><p>a</p><button class="zc-btn" data-probe>b</button></div>', ['margin-top']))['margin-top'], '0px');
    assert.deepEqual(
      await computed(page, '<div class="zc-error">x</div>', ['color', 'background-color', 'border-top', 'margin-top', 'font-size']),
      { color: 'rgb(248, 81, 73)', 'background-color': 'rgba(248, 81, 73, 0.12)', 'border-top': '1px solid rgba(248, 81, 73, 0.35)', 'margin-top': '14px', 'font-size': '14px' },
    );
    assert.equal((await computed(page, '<div class="zc-spinner"></div>', ['animation-name']))['animation-name'], 'zc-spin');
  });

  test('a pressed hovered ghost button keeps its hover colours and moves 1 px down', async () => {
    const page = await welcome();
    const ghost = page.getByRole('button', { name: 'Войти как гость' });
    const box = await ghost.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await transitionsDone(ghost);
    const style = await ghost.evaluate((el) => {
      const s = getComputedStyle(el);
      return { bg: s.backgroundColor, border: s.borderTopColor, transform: s.transform };
    });
    await page.mouse.up();
    assert.deepEqual(style, { bg: 'rgb(28, 25, 24)', border: 'rgb(255, 215, 0)', transform: 'matrix(1, 0, 0, 1, 0, 1)' });
  });

  test('the room element maps the media library theme to the brand', async () => {
    const page = await welcome();
    const values = await computed(page, '<div class="zc-room" data-lk-theme="default"></div>', ['--lk-accent-bg', '--lk-bg', '--lk-bg2', '--lk-border-radius', '--lk-fg']);
    assert.deepEqual(values, { '--lk-accent-bg': '#ffd700', '--lk-bg': '#0d0a0b', '--lk-bg2': '#171415', '--lk-border-radius': '10px', '--lk-fg': '#fff' });
  });
});

describe('brand colours', () => {
  test('a changed primary recolours the buttons and focus border, not the fixed tints', async () => {
    const page = await welcome({}, { colors: { primary: '#00ff00', textMuted: '#ff0000' } });
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--zc-primary')), '#00ff00');
    const btn = await computed(page, '<button class="zc-btn">x</button>', ['background-color']);
    assert.equal(btn['background-color'], 'rgb(0, 255, 0)');
    const hint = await computed(page, '<div class="zc-hint">x</div>', ['color']);
    assert.equal(hint.color, 'rgb(138, 127, 131)', 'the hint keeps its fixed colour');
    const label = await computed(page, '<label class="zc-label">x</label>', ['color']);
    assert.equal(label.color, 'rgb(255, 0, 0)');
    const glow = await computed(page, '<div class="zc-welcome__glow"></div>', ['background-image']);
    assert.match(glow['background-image'], /rgba\(255, 215, 0, 0\.18\)/);
    await page.getByRole('button', { name: 'Вход по паролю' }).click();
    await transitionsDone(page.locator('#w-email'));
    const focus = await page.$eval('#w-email', (el) => {
      const s = getComputedStyle(el);
      return { border: s.borderTopColor, shadow: s.boxShadow };
    });
    assert.deepEqual(focus, { border: 'rgb(0, 255, 0)', shadow: 'rgba(255, 215, 0, 0.12) 0px 0px 0px 3px' });
  });
});
