// The game's browser build in a real browser (Debian's chromium, headless) on a phone's screen
// with touch, served at /play/ by the real kelvra-server on loopback: a new player registers,
// signs in, plays campaign level 1 to a win with touch chains, reloads the page and is still
// signed in with the stars kept. The chains are the native bot's for the same seed, so the win
// also shows that a seed gives the same board in WebAssembly. Each step is photographed into the
// gallery.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const serverBinary = process.env.KELVRA_SERVER_BINARY;
const botBinary = process.env.KELVRA_BOT_BINARY;
const pngCheck = process.env.KELVRA_PNG_CHECK;
const webApp = process.env.KELVRA_WEB_APP;
const galleryDir = process.env.KELVRA_GALLERY_DIR ?? path.resolve('build/gallery/web');
const chromiumPath = process.env.KELVRA_CHROMIUM ?? '/usr/bin/chromium';
const seed = 1;
const player = { name: 'webplayer', email: 'webplayer@gmail.com', password: 'marigold7' };
const phone = { width: 390, height: 844 };
const canvasSize = { width: 720, height: 1280 };

if (!webApp || !existsSync(path.join(webApp, 'kelvra-match.wasm'))) {
  if (!process.env.KELVRA_REQUIRE_WEB) {
    console.log(`SKIP: no browser build in ${webApp} (scripts/web/build.sh makes it)`);
    process.exit(77);
  }
}

let dir, server, origin, browser, context, page;
const pageLog = [];
const pageErrors = [];

// Starts a program and resolves with the first match of pattern in its output.
function startAndWait(command, args, pattern, what) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start: ${out}`)), 30000);
    const read = (chunk) => {
      out += chunk;
      const m = out.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve({ child, match: m });
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.on('exit', (code) => reject(new Error(`${what} exited with ${code}: ${out}`)));
  });
}

async function stop(child) {
  if (child && child.exitCode === null && child.signalCode === null) {
    child.kill('SIGTERM');
    await new Promise((resolve) => child.on('exit', resolve));
  }
}

// The native bot's winning chains of campaign level 1 for the seed: "[c,r c,r ...]" per move.
// (The trace goes to stderr.)
function botTrace() {
  const run = spawnSync(botBinary, ['--campaign', '1', '--seeds', '1', '--first-seed', String(seed), '--verbose',
    '--jobs', '1'], { encoding: 'utf8' });
  return `${run.stdout}${run.stderr}`;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The game's answers about the screen (app/web/PageProbe.cpp), in CSS pixels of the page.
async function probe(kind, arg) {
  return page.evaluate(([kind, arg, canvas]) => {
    const M = window.Module;
    if (!M || !M._kelvra_probe_node || !M.HEAPU8) return null;
    const toPage = () => {
      const r = M.canvas.getBoundingClientRect();
      const s = Math.min(r.width / canvas.width, r.height / canvas.height);
      return { x: r.left + (r.width - canvas.width * s) / 2 + M._kelvra_probe_x() * s,
               y: r.top + (r.height - canvas.height * s) / 2 + M._kelvra_probe_y() * s };
    };
    const put = (text) => {
      const bytes = new TextEncoder().encode(text);
      const at = M._kelvra_probe_buffer();
      M.HEAPU8.set(bytes.subarray(0, M._kelvra_probe_buffer_room() - 1), at);
      M.HEAPU8[at + Math.min(bytes.length, M._kelvra_probe_buffer_room() - 1)] = 0;
      return at;
    };
    switch (kind) {
      case 'node': put(arg); return M._kelvra_probe_node() ? toPage() : null;
      case 'text': {
        const at = put(arg);
        const n = M._kelvra_probe_text();
        return n < 0 ? null : new TextDecoder().decode(M.HEAPU8.slice(at, at + n));
      }
      case 'square': return M._kelvra_probe_square(arg[0], arg[1]) ? toPage() : null;
      case 'level': return { state: M._kelvra_probe_level_state(), settled: M._kelvra_probe_settled(),
                             score: M._kelvra_probe_score(), stars: M._kelvra_probe_stars() };
      default: return null;
    }
  }, [kind, arg, canvasSize]);
}

async function until(what, seconds, check) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) {
      await shot(`failed-${what.replace(/[^a-z0-9]+/gi, '-')}.png`).catch(() => {});
      throw new Error(`timed out after ${seconds} s waiting for ${what}; page log tail:\n${pageLog.slice(-15).join('\n')}`);
    }
    await sleep(100);
  }
}

const shown = (nodePath, seconds = 30) => until(`${nodePath} shown`, seconds, () => probe('node', nodePath));

// Photographs the page; each photograph must show a real frame (not one flat colour, as a
// canvas that shows nothing would be).
async function shot(name) {
  const file = path.join(galleryDir, name);
  await page.screenshot({ path: file });
  if (pngCheck) {
    const checked = spawnSync(pngCheck, [file, '--min-colors', '8'], { encoding: 'utf8' });
    assert.equal(checked.status, 0, `${name} is not a real frame: ${checked.stderr}`);
  }
}

let cdp;
async function touch(type, points) {
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(({ x, y }) => ({ x, y })) });
}

// One finger: down, a short hold, up.
async function tap(nodePath) {
  const at = await shown(nodePath);
  await touch('touchStart', [at]);
  await sleep(60);
  await touch('touchEnd', []);
  await sleep(150);
}

// Taps a text field and types into it: into the page's keyboard box (the hidden input a touch
// on a field focuses, so that a phone shows its keyboard) as a phone's keyboard does, else as key
// presses on the canvas.
async function typeInto(nodePath, text) {
  await tap(nodePath);
  if (await page.evaluate(() => document.activeElement?.id === 'kelvra-keyboard')) await page.keyboard.insertText(text);
  else await page.keyboard.type(text, { delay: 20 });
  await sleep(150);
}

// A chain: the finger goes down on the first square, moves through each next square's centre and
// lifts on the last, a few frames apart, as a player's finger does.
async function chain(cells) {
  const points = [];
  for (const cell of cells) {
    const at = await probe('square', cell);
    assert.ok(at, `square ${cell} is on the board`);
    points.push(at);
  }
  await touch('touchStart', [points[0]]);
  await sleep(50);
  for (const p of points.slice(1)) {
    await touch('touchMove', [p]);
    await sleep(50);
  }
  await touch('touchEnd', []);
}

before(async () => {
  for (const [name, file] of [['KELVRA_SERVER_BINARY', serverBinary], ['KELVRA_BOT_BINARY', botBinary]])
    assert.ok(file && existsSync(file), `${name} must name the built program`);
  assert.ok(webApp && existsSync(path.join(webApp, 'kelvra-match.wasm')),
    `KELVRA_WEB_APP must name the browser build's page folder (scripts/web/build.sh)`);
  assert.ok(existsSync(chromiumPath), `chromium not found at ${chromiumPath} (scripts/setup.sh installs it)`);
  mkdirSync(galleryDir, { recursive: true });
  dir = mkdtempSync(path.join(tmpdir(), 'kelvra-web-'));

  // The page and the game API on one origin, as in play.
  const started = await startAndWait(serverBinary, ['serve', '--listen', '127.0.0.1:0', '--db', path.join(dir, 'kelvra.db'),
    '--hash', 'min', '--web-root', webApp], /listening on http:\/\/127\.0\.0\.1:(\d+)/, 'kelvra-server');
  server = started.child;
  origin = `http://127.0.0.1:${started.match[1]}`;

  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !root, // the sandbox cannot run as root
    args: ['--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--disable-quic',
      '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
  context = await browser.newContext({ viewport: phone, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  page = await context.newPage();
  cdp = await context.newCDPSession(page);
  page.on('console', (m) => pageLog.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => pageErrors.push(String(e)));
});

after(async () => {
  await browser?.close();
  await stop(server);
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a new player on a phone: register, sign in, win level 1, reload', async (t) => {
  const trace = botTrace();
  const chains = [...trace.matchAll(/move \d+:.*\[([0-9, ]+)\]/g)]
    .map((m) => m[1].trim().split(' ').map((c) => c.split(',').map(Number)));
  const end = trace.match(/-> campaign level 1, seed \d+: win, stars (\d), moves \d+, score (\d+)/);
  assert.ok(end && chains.length > 0, `the bot wins level 1 with seed ${seed}:\n${trace.slice(-800)}`);
  const [botStars, botScore] = [Number(end[1]), Number(end[2])];

  await t.test('the page opens on the sign-in panel', async () => {
    await page.goto(`${origin}/play/?seed=${seed}`);
    await shown('**/Parent/Login/SignupButton', 60);
    await sleep(500);
    await shot('01-sign-in.png');
  });

  await t.test('registration by touch and the on-screen keyboard', async () => {
    await tap('**/Parent/Login/SignupButton');
    await shown('**/Parent/Register/CreateButton');
    await typeInto('**/Parent/Register/Username', player.name);
    await typeInto('**/Parent/Register/Email', player.email);
    await typeInto('**/Parent/Register/Password', player.password);
    assert.equal(await probe('text', '**/Parent/Register/Username'), player.name);
    await shot('02-registration.png');
    await tap('**/Parent/Register/CreateButton');
    await shown('**/MainMenu/RegisterConfirmation/Frame/Close');
    assert.match(await probe('text', '**/MainMenu/RegisterConfirmation/Frame/Text'), /Registration successful/);
    await sleep(300);
    await shot('03-registered.png');
    await tap('**/MainMenu/RegisterConfirmation/Frame/Close');
  });

  await t.test('sign-in', async () => {
    await typeInto('**/Parent/Login/Username', player.name);
    await typeInto('**/Parent/Login/Password', player.password);
    await page.keyboard.press('Enter');
    await shown('**/ModeSelection/Main/Campaign', 60);
    assert.equal(await probe('text', '**/ModeSelection/Main/PlayerName'), player.name);
    await sleep(500);
    await shot('04-signed-in.png');
  });

  await t.test('level 1 won with touch chains', async () => {
    await tap('**/ModeSelection/Main/Campaign');
    await shown('**/LevelsMap/Levels/Level1');
    await sleep(500);
    await shot('05-map-new-player.png');
    await tap('**/Levels/Level1');
    await shown('**/MenuPlay/Image/Play');
    await sleep(400);
    await shot('06-start-window.png');
    await tap('**/MenuPlay/Image/Play');
    await shown('**/TutorialOverlay', 30);
    await sleep(1000);
    await shot('07-tutorial.png');
    // Untouched for a while: the calm frames, redrawn in part, still show the board.
    await sleep(3000);
    await shot('07-tutorial-calm.png');
    for (const [i, cells] of chains.entries()) {
      const { score } = await until(`the board to take move ${i + 1}`, 30, async () => {
        const level = await probe('level');
        return level?.settled ? level : null;
      });
      await chain(cells);
      // Every chain scores: the next one waits until this one has been taken.
      await until(`move ${i + 1} (${cells.join(' ')}) to score`, 30, async () => (await probe('level')).score > score);
      if (i === 0) {
        await sleep(300);
        await shot('08-first-chain.png');
      }
    }
    await shown('**/CanvasGlobal/MenuComplete', 90);
    const level = await probe('level');
    assert.deepEqual({ score: level.score, stars: level.stars }, { score: botScore, stars: botStars },
      'the touch chains end where the native bot ended');
    await sleep(2500);
    await shot('09-level-complete.png');
    await tap('**/MenuComplete/Image/Next');
    await shown('**/LevelsMap/Levels/Level2', 30);
    await until('the complete window to close', 10, async () => !(await probe('node', '**/CanvasGlobal/MenuComplete')));
    await sleep(800);
    await shot('10-map-after-the-win.png');
  });

  await t.test('after a reload: still signed in, the stars kept', async () => {
    const before = await probe('text', '**/Levels/Level1');
    await page.reload({ waitUntil: 'commit', timeout: 60000 });
    await shown('**/ModeSelection/Main/Campaign', 60);
    assert.equal(await probe('text', '**/ModeSelection/Main/PlayerName'), player.name);
    await sleep(500);
    await shot('11-reloaded-signed-in.png');
    await tap('**/ModeSelection/Main/Campaign');
    await shown('**/LevelsMap/Levels/Level1');
    await sleep(800);
    assert.equal(await probe('text', '**/Levels/Level1'), before, 'level 1 shows the same stars');
    await shot('12-map-after-reload.png');
  });

  await t.test('offline: the game starts from the page\'s cache', async () => {
    const cache = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      const names = (await caches.keys()).filter((n) => n.startsWith('kelvra-match-'));
      const files = names.length ? (await (await caches.open(names[0])).keys()).map((r) => new URL(r.url).pathname) : [];
      return { active: Boolean(registration.active), names, files };
    });
    assert.ok(cache.active, 'the service worker runs');
    assert.equal(cache.names.length, 1, 'one cache, this build\'s');
    for (const f of ['index.html', 'kelvra-match.wasm', 'kelvra-match.data'])
      assert.ok(cache.files.includes(`/play/${f}`), `${f} is cached`);
    await context.setOffline(true);
    try {
      await page.reload({ waitUntil: 'commit', timeout: 60000 });
      // The game runs without the server: it says so and offers to try again.
      await shown('**/ConnectionErrorGUI/ConnectionError/Retry', 60);
      await sleep(500);
      await shot('13-offline-start.png');
    } finally {
      await context.setOffline(false);
    }
  });

  assert.deepEqual(pageErrors, [], 'no script errors on the page');
  const missing = pageLog.filter((l) => l.includes('text: no glyph for'));
  assert.deepEqual(missing, [], 'every drawn character is in the page\'s fonts');
});
