// What the game's page costs on a phone-sized screen: headless chromium (Debian's, software GL)
// at 390 x 844 CSS pixels, device pixel ratio 3, with touch, against kelvra-server on loopback.
// A new player registers and signs in; then, each over SECONDS (default 20):
//   idle map     the campaign map untouched: the browser's processes' CPU (share of one core)
//                and the frames the game drew per second
//   idle board   level 1 untouched, the same
//   drag         a finger moving back and forth over two squares of the board: frames drawn per
//                second, the game's step time (its frame stats), CPU
// and, on a first visit with an empty cache: bytes fetched over the wire, requests, LCP, CLS and
// TBT (long tasks past 50 ms, summed, from the first paint until the page has settled).
// Usage: node bench/web/page_cost.mjs SERVER_BINARY PAGE_FOLDER [SECONDS] [WIDTHxHEIGHT] [DPR]
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { GamePage, chromiumArgs, sleep, startAndWait, stop } from '../../tests/browser/game-page.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { chromium } = await import(path.join(repo, 'tests/browser/node_modules/playwright-core/index.mjs'));
const [serverBinary, webApp, secondsText = '20', sizeText = '390x844', dprText = '3'] = process.argv.slice(2);
if (!serverBinary || !webApp) {
  console.error('usage: node bench/web/page_cost.mjs SERVER_BINARY PAGE_FOLDER [SECONDS] [WIDTHxHEIGHT] [DPR]');
  process.exit(2);
}
const seconds = Number(secondsText);
const [width, height] = sizeText.split('x').map(Number);
const dpr = Number(dprText);
const hz = 100;  // USER_HZ: /proc/PID/stat counts CPU time in hundredths of a second

// The CPU time (seconds) of the processes this one started (the browser's), the server's left out.
function browserCpuSec() {
  const children = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  const walk = (pid) => {
    total += ticks.get(pid) ?? 0;
    for (const c of children.get(pid) ?? []) walk(c);
  };
  for (const c of children.get(process.pid) ?? []) if (c !== server.pid) walk(c);
  return total / hz;
}

const dir = mkdtempSync(path.join(tmpdir(), 'kelvra-page-cost-'));
const started = await startAndWait(serverBinary, ['serve', '--listen', '127.0.0.1:0', '--db', path.join(dir, 'kelvra.db'),
  '--hash', 'min', '--web-root', webApp], /listening on http:\/\/127\.0\.0\.1:(\d+)/, 'kelvra-server');
const server = started.child;
// The page is opened through a counting relay, so what the service worker fetches counts too.
const wire = { bytes: 0, requests: 0 };
const relay = http.createServer((req, res) => {
  const upstream = http.request({ host: '127.0.0.1', port: Number(started.match[1]), path: req.url, method: req.method,
    headers: req.headers }, (up) => {
    ++wire.requests;
    res.writeHead(up.statusCode, up.headers);
    up.on('data', (chunk) => { wire.bytes += chunk.length; });
    up.pipe(res);
  });
  upstream.on('error', () => res.destroy());
  req.pipe(upstream);
});
await new Promise((resolve) => relay.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${relay.address().port}`;
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, chromiumSandbox: !root,
  args: chromiumArgs });
const results = [];
const report = (what, value) => {
  results.push([what, value]);
  console.log(`${what}: ${value}`);
};

try {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: dpr, isMobile: true,
    hasTouch: true });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const log = [];
  page.on('console', (m) => log.push(m.text()));

  // First visit: what comes over the wire (bodies as sent) until the page has settled.
  await page.addInitScript(() => {
    window.kelvraVitals = { lcp: 0, cls: 0, longTasks: [] };
    new PerformanceObserver((l) => { for (const e of l.getEntries()) window.kelvraVitals.lcp = e.startTime; })
      .observe({ type: 'largest-contentful-paint', buffered: true });
    new PerformanceObserver((l) => { for (const e of l.getEntries()) if (!e.hadRecentInput) window.kelvraVitals.cls += e.value; })
      .observe({ type: 'layout-shift', buffered: true });
    new PerformanceObserver((l) => { for (const e of l.getEntries()) window.kelvraVitals.longTasks.push([e.startTime, e.duration]); })
      .observe({ type: 'longtask', buffered: true });
  });
  await page.goto(`${origin}/play/#frame-stats`);
  const game = new GamePage(page, cdp, { log });
  await game.shown('**/Parent/Login/SignupButton', 90);
  await sleep(8000);  // the service worker installs, the page settles
  const vitals = await page.evaluate(() => {
    const fcp = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? 0;
    const tbt = window.kelvraVitals.longTasks.filter(([t]) => t >= fcp).reduce((s, [, d]) => s + Math.max(0, d - 50), 0);
    return { fcp, lcp: window.kelvraVitals.lcp, cls: window.kelvraVitals.cls, tbt };
  });
  report('first visit', `${(wire.bytes / 1e6).toFixed(2)} MB in ${wire.requests} requests`);
  const files = await page.evaluate(async () => {
    const names = (await caches.keys()).filter((n) => n.startsWith('kelvra-match-'));
    return names.length ? (await (await caches.open(names[0])).keys()).length : 0;
  });
  report('offline cache', `${files} files`);
  report('first visit vitals', `FCP ${vitals.fcp.toFixed(0)} ms, LCP ${vitals.lcp.toFixed(0)} ms, TBT ${vitals.tbt.toFixed(0)} ms, CLS ${vitals.cls.toFixed(3)}`);
  report('backing store', await page.evaluate(() => `${Module.canvas.width} x ${Module.canvas.height}`));

  await game.registerAndSignIn({ name: 'benchplayer', email: 'benchplayer@gmail.com', password: 'marigold7' });
  await game.tap('**/ModeSelection/Main/Campaign');
  await game.shown('**/LevelsMap/Levels/Level1');
  await sleep(3000);
  const measure = async (what, during) => {
    const cpu0 = browserCpuSec(), frames0 = await game.probe('frames'), t0 = Date.now();
    const logFrom = log.length;
    await during();
    const elapsed = (Date.now() - t0) / 1000;
    const cpu = (browserCpuSec() - cpu0) / elapsed * 100;
    // Frames drawn: the game's own count, or (a build without it) its frame stats' log lines.
    const logged = log.slice(logFrom).map((l) => l.match(/frames: \d+ steps, (\d+) drawn/)?.[1]).filter(Boolean);
    const frames = frames0 !== null ? ((await game.probe('frames')) - frames0) / elapsed
      : logged.reduce((s, n) => s + Number(n), 0) / Math.max(1, logged.length);
    const steps = log.slice(logFrom).map((l) => l.match(/step median ([\d.]+) ms/)?.[1]).filter(Boolean).map(Number);
    steps.sort((a, b) => a - b);
    const step = steps.length ? `, game step median ${steps[steps.length >> 1].toFixed(2)} ms` : '';
    report(what, `${cpu.toFixed(1)} % of a core, ${frames.toFixed(1)} frames drawn/s${step}`);
  };
  await measure(`idle map ${seconds} s`, () => sleep(seconds * 1000));

  await game.tap('**/Levels/Level1');
  await game.shown('**/MenuPlay/Image/Play');
  await sleep(400);
  await game.tap('**/MenuPlay/Image/Play');
  await game.until('the board to settle', 30, async () => (await game.probe('level'))?.settled);
  await sleep(3000);
  await measure(`idle board ${seconds} s`, () => sleep(seconds * 1000));

  // Dragging: the finger goes down on a square and moves to its neighbour and back, 60 times a
  // second, without lifting (the chain grows and shrinks; nothing is played).
  const a = await game.probe('square', [3, 3]), b = await game.probe('square', [3, 4]);
  await measure(`drag ${Math.min(seconds, 10)} s`, async () => {
    await game.touch('touchStart', [a]);
    const end = Date.now() + Math.min(seconds, 10) * 1000;
    let moves = 0;
    for (let next = Date.now(); Date.now() < end; ++moves) {
      const t = (moves % 40) / 40;
      const k = t < 0.5 ? t * 2 : 2 - t * 2;
      await game.touch('touchMove', [{ x: a.x + (b.x - a.x) * k, y: a.y + (b.y - a.y) * k }]);
      next += 1000 / 120;  // a phone's touch screen reports at 120 Hz or more
      await sleep(Math.max(0, next - Date.now()));
    }
    await game.touch('touchEnd', []);
    report('finger moves sent', `${(moves / Math.min(seconds, 10)).toFixed(0)}/s`);
  });
} finally {
  await browser.close();
  relay.close();
  await stop(server);
  rmSync(dir, { recursive: true, force: true });
}
