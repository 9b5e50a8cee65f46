// Takes doc/web-page.png: the page in headless chromium with the sample picture loaded.
// usage: node tests/web/screenshot.mjs   (after scripts/build-web)
import { join } from 'node:path';
import { openBrowser, root, serve, typeOnPage } from './support.mjs';

const server = await serve();
const browser = await openBrowser(server.origin);
try {
  const { page } = browser;
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url);
  await page.evaluate(() => window.fourplane.ready);
  await typeOnPage(page, ['<Enter>', '<Enter>', '<Right*12>', '<Up*6>']);
  await page.waitForTimeout(200);
  await page.screenshot({ path: join(root, 'doc', 'web-page.png') });
} finally {
  await browser.close();
  server.stop();
}
