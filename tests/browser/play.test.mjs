// The game's browser build in a real browser (Debian's chromium, headless) on a phone's screen
// with touch, served at /play/ by the real kelvra-server on loopback: a new player registers,
// signs in, plays campaign level 1 to a win with touch chains, reloads the page and is still
// signed in with the stars kept. The level's board is dealt from the seed of the server's attempt;
// the chains are the native bot's for that seed, so the win also shows that a seed gives the same
// board in WebAssembly, and the stars kept show that the server's replay of the page's play log
// ended as the page did. Each step is photographed into the
// gallery.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { GamePage, chromiumArgs, sleep, startAndWait, stop } from './game-page.mjs';

const serverBinary = process.env.KELVRA_SERVER_BINARY;
const botBinary = process.env.KELVRA_BOT_BINARY;
const pngCheck = process.env.KELVRA_PNG_CHECK;
const webApp = process.env.KELVRA_WEB_APP;
const galleryDir = process.env.KELVRA_GALLERY_DIR ?? path.resolve('build/gallery/web');
const chromiumPath = process.env.KELVRA_CHROMIUM ?? '/usr/bin/chromium';
const seed = 1;
const player = { name: 'webplayer', email: 'webplayer@gmail.com', password: 'marigold7' };
const phone = { width: 390, height: 844 };

if (!webApp || !existsSync(path.join(webApp, 'index.html'))) {
  if (!process.env.KELVRA_REQUIRE_WEB) {
    console.log(`SKIP: no browser build in ${webApp} (scripts/web/build.sh makes it)`);
    process.exit(77);
  }
}

let dir, server, origin, browser, context, page;
const pageLog = [];
const pageErrors = [];

// The native bot's winning chains of campaign level 1 for a board seed: "[c,r c,r ...]" per move.
// (The trace goes to stderr.)
function botTrace(boardSeed, botSeed) {
  const run = spawnSync(botBinary, ['--campaign', '1', '--seeds', '1', '--first-seed', String(botSeed),
    '--board-seed', boardSeed, '--verbose', '--jobs', '1'], { encoding: 'utf8' });
  return `${run.stdout}${run.stderr}`;
}

// The bot's chains, stars and score for the board dealt from that seed: it wins about 99 boards
// of 100 at once, and with another choice among equal chains (its own seed) most of the rest.
function botWin(boardSeed) {
  let result;
  for (let botSeed = 1; botSeed <= 8; ++botSeed) {
    const trace = botTrace(boardSeed, botSeed);
    const chains = [...trace.matchAll(/move \d+:.*\[([0-9, ]+)\]/g)]
      .map((m) => m[1].trim().split(' ').map((c) => c.split(',').map(Number)));
    const end = trace.match(/-> campaign level 1, seed \d+: win, stars (\d), moves \d+, score (\d+)/);
    result = { trace, chains, end };
    if (end && chains.length > 0) break;
  }
  return result;
}

// Photographs the page; each photograph must show a real frame (not one flat colour, as a
// canvas that shows nothing would be) that fills the phone's screen: no black bar across its top
// or bottom (the letterboxing of a canvas shorter than the screen).
async function shot(name) {
  const file = path.join(galleryDir, name);
  await page.screenshot({ path: file });
  if (pngCheck) {
    const checked = spawnSync(pngCheck, [file, '--min-colors', '8', '--no-bar', '10,10,16'], { encoding: 'utf8' });
    assert.equal(checked.status, 0, `${name} is not a real frame that fills the screen: ${checked.stderr}`);
  }
}

// The page's driver; its waits photograph the page when they time out.
let game;
const probe = (kind, arg) => game.probe(kind, arg);
const until = (what, seconds, check) => game.until(what, seconds, check);
const shown = (nodePath, seconds) => game.shown(nodePath, seconds);
const tap = (nodePath) => game.tap(nodePath);
const typeInto = (nodePath, text) => game.typeInto(nodePath, text);
const chain = (cells) => game.chain(cells);

before(async () => {
  for (const [name, file] of [['KELVRA_SERVER_BINARY', serverBinary], ['KELVRA_BOT_BINARY', botBinary]])
    assert.ok(file && existsSync(file), `${name} must name the built program`);
  assert.ok(webApp && existsSync(path.join(webApp, 'index.html')),
    `KELVRA_WEB_APP must name the browser build's page folder (scripts/web/build.sh)`);
  assert.ok(existsSync(chromiumPath), `chromium not found at ${chromiumPath} (scripts/setup.sh installs it)`);
  mkdirSync(galleryDir, { recursive: true });
  dir = mkdtempSync(path.join(tmpdir(), 'kelvra-web-'));

  // The page and the game API on one origin, as in play.
  const started = await startAndWait(serverBinary, ['serve', '--listen', '127.0.0.1:0', '--db', path.join(dir, 'kelvra.db'),
    '--hash', 'min', '--test-seeds', '1', '--web-root', webApp], /listening on http:\/\/127\.0\.0\.1:(\d+)/, 'kelvra-server');
  server = started.child;
  origin = `http://127.0.0.1:${started.match[1]}`;

  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !root, // the sandbox cannot run as root
    args: chromiumArgs,
  });
  context = await browser.newContext({ viewport: phone, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  page = await context.newPage();
  game = new GamePage(page, await context.newCDPSession(page), {
    log: pageLog,
    onFail: (what) => shot(`failed-${what.replace(/[^a-z0-9]+/gi, '-')}.png`),
  });
  page.on('console', (m) => pageLog.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  // A renderer that dies shows chromium's sad face: the waits that then time out say why.
  page.on('crash', () => pageLog.push('error: the page\'s renderer crashed'));
});

after(async () => {
  await browser?.close();
  await stop(server);
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a new player on a phone: register, sign in, win level 1, reload', async (t) => {

  await t.test('the page opens on the sign-in panel', async () => {
    await page.goto(`${origin}/play/?seed=${seed}`);
    await shown('**/Parent/Login/SignupButton', 60);
    await sleep(500);
    await shot('01-sign-in.png');
    // The sign-in's password field is the one the browser's password manager fills in.
    await tap('**/Parent/Login/Password');
    assert.equal(await page.evaluate(() => document.getElementById('kelvra-keyboard')?.getAttribute('autocomplete')),
      'current-password');
  });

  await t.test('registration by touch and the on-screen keyboard', async () => {
    await tap('**/Parent/Login/SignupButton');
    await shown('**/Parent/Register/CreateButton');
    // Each field brings up the keyboard it needs and tells the password manager what it holds.
    const keyboard = () => page.evaluate(() => {
      const box = document.getElementById('kelvra-keyboard');
      return `${box.type} ${box.getAttribute('inputmode')} ${box.getAttribute('autocomplete')}`;
    });
    for (const [field, text, want] of [['Username', player.name, 'text text username'],
      ['Email', player.email, 'text email email'], ['Password', player.password, 'password text new-password']]) {
      await typeInto(`**/Parent/Register/${field}`, text);
      assert.equal(await keyboard(), want, `the ${field} field's keyboard`);
    }
    assert.equal(await probe('text', '**/Parent/Register/Username'), player.name);
    await shot('02-registration.png');
    await tap('**/Parent/Register/CreateButton');
    await shown('**/MainMenu/RegisterConfirmation/Frame/Close');
    assert.match(await probe('text', '**/MainMenu/RegisterConfirmation/Frame/Text'), /Registration successful/);
    await sleep(300);
    await shot('03-registered.png');
    await tap('**/MainMenu/RegisterConfirmation/Frame/Close');
  });

  await t.test('signed in by the registration', async () => {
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
    // The board was dealt from the seed of the server's attempt at the level: the native bot
    // plays the same board (and wins it, at the seeds a server issues, with rare exceptions).
    const { seed: boardSeed } = await probe('level');
    assert.ok(boardSeed, 'the board says what it was dealt from');
    const { trace, chains, end } = botWin(boardSeed);
    assert.ok(end && chains.length > 0, `the bot wins level 1 dealt from ${boardSeed}:\n${trace.slice(-800)}`);
    const [botStars, botScore] = [Number(end[1]), Number(end[2])];
    await sleep(1000);
    await shot('07-tutorial.png');
    // Untouched for a while: the calm frames, redrawn in part, still show the board, and the
    // game draws at most the calm rate (12 frames a second) however often the browser offers one.
    await sleep(3000);
    await shot('07-tutorial-calm.png');
    const drawn = await game.framesDrawnOver(5);
    assert.ok(drawn <= 5 * 12 + 1, `an untouched level drew ${drawn} frames in 5 s`);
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

  await t.test('held sideways: the turn screen, and the game again upright', async () => {
    await page.setViewportSize({ width: phone.height, height: phone.width });
    await sleep(800);
    const turn = await page.evaluate(() => {
      const box = document.getElementById('turn');
      return box && getComputedStyle(box).display !== 'none' ? box.textContent.trim() : null;
    });
    assert.match(turn ?? '', /Turn your phone upright/);
    await shot('10-sideways.png');
    await page.setViewportSize(phone);
    await shown('**/LevelsMap/Levels/Level2', 30);
    await sleep(800);
    await shot('10-upright-again.png');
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
    for (const f of [/^\/play\/$/, /^\/play\/kelvra-match\.[0-9a-f]{12,}\.wasm$/, /^\/play\/kelvra-match\.[0-9a-f]{12,}\.data$/])
      assert.ok(cache.files.some((file) => f.test(file)), `${f} is cached: ${cache.files.join(' ')}`);
    await context.setOffline(true);
    try {
      await page.reload({ waitUntil: 'commit', timeout: 60000 });
      // The game runs without the server: it says so and offers to try again.
      await shown('**/ConnectionErrorGUI/ConnectionError/Retry', 60);
      await sleep(500);
      await shot('13-offline-start.png');
      // Exit is no dead end: a notice says what happened, and the game tries again by itself.
      await tap('**/ConnectionErrorGUI/ConnectionError/Exit');
      await shown('**/ConnectionErrorGUI/Offline', 10);
      await sleep(300);
      await shot('14-offline-notice.png');
    } finally {
      await context.setOffline(false);
    }
    // Back online: the game goes on where it stood, signed in with the kept session.
    await shown('**/ModeSelection/Main/Campaign', 60);
    assert.equal(await probe('node', '**/ConnectionErrorGUI/Offline'), null, 'the notice is gone');
    await sleep(500);
    await shot('15-back-online.png');
  });

  assert.deepEqual(pageErrors, [], 'no script errors on the page');
  const missing = pageLog.filter((l) => l.includes('text: no glyph for'));
  assert.deepEqual(missing, [], 'every drawn character is in the page\'s fonts');
});
