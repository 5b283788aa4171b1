// The operator console in a real browser (Debian's chromium, headless), against the real
// kelvra-server on loopback: sign in, find a player, grant and take coins, ban them, add a
// tournament, and the refusals of forged forms and of requests without a session. Each page
// is photographed into the gallery, on a desktop and on a phone screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const serverBinary = process.env.KELVRA_SERVER_BINARY;
const galleryDir = process.env.KELVRA_GALLERY_DIR ?? path.resolve('build/gallery/console');
const chromiumPath = process.env.KELVRA_CHROMIUM ?? '/usr/bin/chromium';
const operatorPassword = 'correct horse battery';

let dir, db, server, gamePort, consolePort, browser, desktop;

function cli(args, input = '') {
  return execFileSync(serverBinary, [...args, '--db', db], { input, encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'] });
}

function sql(statement) {
  return execFileSync('sqlite3', [db, statement], { encoding: 'utf8' }).trim();
}

async function game(script, fields, cookie = '') {
  const res = await fetch(`http://127.0.0.1:${gamePort}/Game/KelvraMatch/${script}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...(cookie ? { Cookie: cookie } : {}) },
    body: new URLSearchParams(fields).toString(),
  });
  return { text: await res.text(), setCookie: res.headers.get('set-cookie') ?? '' };
}

const consoleUrl = (p) => `http://127.0.0.1:${consolePort}${p}`;

async function shot(page, name, fullPage = true) {
  await page.screenshot({ path: path.join(galleryDir, name), fullPage });
}

before(async () => {
  assert.ok(serverBinary && existsSync(serverBinary), 'KELVRA_SERVER_BINARY must name the built kelvra-server');
  assert.ok(existsSync(chromiumPath), `chromium not found at ${chromiumPath} (scripts/setup.sh installs it)`);
  mkdirSync(galleryDir, { recursive: true });
  dir = mkdtempSync(path.join(tmpdir(), 'kelvra-console-'));
  db = path.join(dir, 'kelvra.db');

  cli(['seed-demo']);
  cli(['operator', 'add', '--username', 'ops'], operatorPassword + '\n');
  cli(['user', 'add', '--username', 'ann', '--email', 'ann@example.com'], 'secret1\n');
  // Enough players for more than one page, and enough coin moves for a second ledger page.
  const values = [];
  for (let i = 1; i <= 24; i++) {
    const name = `player${String(i).padStart(2, '0')}`;
    values.push(`('${name}', '${name}@example.com', '', 1798000000, 1798100000 + ${i})`);
  }
  sql(`BEGIN; INSERT INTO users(username, email, password_hash, created_at, last_login_at) VALUES ${values.join(',')};
       INSERT INTO playerData(username, coin, campaign_level) SELECT username, 10 * id, id % 12 FROM users
         WHERE username LIKE 'player%'; COMMIT;`);
  for (let i = 1; i <= 21; i++) cli(['coins', 'grant', '--username', 'ann', '--amount', String(i * 5), '--reason', `Daily bonus ${i}`]);

  server = spawn(serverBinary, ['serve', '--listen', '127.0.0.1:0', '--console', '127.0.0.1:0', '--db', db,
    '--hash', 'min', '--quiet'], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    let out = '';
    server.on('exit', (code) => reject(new Error(`kelvra-server exited with ${code}: ${out}`)));
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const g = out.match(/listening on http:\/\/127\.0\.0\.1:(\d+)/);
      const c = out.match(/operator console on http:\/\/127\.0\.0\.1:(\d+)/);
      if (g && c) {
        gamePort = Number(g[1]);
        consolePort = Number(c[1]);
        resolve();
      }
    });
  });

  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !root, // the sandbox cannot run as root
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  desktop = await browser.newContext({ viewport: { width: 1280, height: 860 } });
});

after(async () => {
  await browser?.close();
  if (server && server.exitCode === null) {
    server.kill('SIGTERM');
    await new Promise((resolve) => server.on('exit', resolve));
  }
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('the operator console, page by page', async (t) => {
  const page = await desktop.newPage();
  // No page may load anything from outside the console.
  const foreign = [];
  page.on('request', (r) => { if (!r.url().startsWith(consoleUrl('/'))) foreign.push(r.url()); });

  await t.test('without a session, pages lead to the sign-in and changes are refused', async () => {
    await page.goto(consoleUrl('/players?q=ann'));
    assert.equal(new URL(page.url()).pathname, '/login');
    const refused = await desktop.request.post(consoleUrl('/player/coins'), {
      form: { name: 'ann', amount: '500', reason: 'No session', direction: 'grant' }, maxRedirects: 0 });
    assert.equal(refused.status(), 403);
    assert.equal(sql("SELECT COUNT(*) FROM ledger WHERE description = 'No session'"), '0');
  });

  await t.test('a wrong password is refused; the right one signs in', async () => {
    await page.fill('input[name=username]', 'ops');
    await page.fill('input[name=password]', 'not the password');
    await page.click('button[type=submit]');
    assert.match(await page.textContent('.note.bad'), /Wrong operator name or password/);
    await shot(page, '01-sign-in.png');

    await page.fill('input[name=password]', operatorPassword);
    await page.click('button[type=submit]');
    assert.equal(new URL(page.url()).pathname, '/players');
    const cookie = (await desktop.cookies()).find((c) => c.name === 'kelvra_console');
    assert.ok(cookie, 'session cookie set');
    assert.equal(cookie.httpOnly, true);
    assert.equal(cookie.sameSite, 'Strict');
    await shot(page, '02-players.png');
  });

  await t.test('players are paged and found by name or e-mail prefix', async () => {
    assert.match(await page.textContent('.sub'), /^33 players/);
    await page.click('a[rel=next]');
    assert.match(await page.textContent('.pager'), /Page 2 of 2/);
    await page.fill('input[name=q]', 'ANN@EX');
    await page.click('form[role=search] button');
    const names = await page.locator('tbody td[data-label=Name]').allTextContents();
    assert.deepEqual(names, ['ann']);
    await shot(page, '03-players-search.png');
  });

  let gameCookie;
  await t.test('granting 50 coins changes the balance and the ledger in the database', async () => {
    const login = await game('KelvraAPI.php', { field: 'ann,secret1', action: 'login' });
    assert.match(login.text, /^true\|/);
    gameCookie = login.setCookie.split(';')[0];
    const before = Number(sql("SELECT coin FROM playerData WHERE username = 'ann'"));

    await page.click('tbody a:text-is("ann")');
    assert.equal(new URL(page.url()).pathname, '/player');
    await page.fill('input[name=amount]', '50');
    await page.fill('input[name=reason]', 'Support gift');
    await page.click('button[value=grant]');
    assert.match(await page.textContent('.note.ok'), /granted/);

    assert.equal(Number(sql("SELECT coin FROM playerData WHERE username = 'ann'")), before + 50);
    assert.equal(sql("SELECT change || ' ' || description || ' ' || balance_after FROM ledger WHERE username = 'ann' ORDER BY id DESC LIMIT 1"),
      `50 Support gift ${before + 50}`);
    assert.equal(sql('SELECT SUM(change) FROM ledger WHERE username = \'ann\''), String(before + 50));
    // Newest first: the grant heads the ledger, and the older lines are on page 2.
    assert.equal(await page.locator('tbody tr').first().locator('td[data-label=Description]').textContent(), 'Support gift');
    assert.match(await page.textContent('.pager'), /Page 1 of 2/);
    await shot(page, '04-player.png');
  });

  await t.test('taking more than the balance is refused and changes nothing', async () => {
    const balance = sql("SELECT coin FROM playerData WHERE username = 'ann'");
    await page.fill('input[name=amount]', '999999');
    await page.fill('input[name=reason]', 'Too much');
    await page.click('button[value=take]');
    assert.match(await page.textContent('.note.bad'), /fewer coins/);
    assert.equal(sql("SELECT coin FROM playerData WHERE username = 'ann'"), balance);
    assert.equal(await page.inputValue('input[name=reason]'), 'Too much', 'the form keeps what was typed');
    await shot(page, '05-player-refused.png');
  });

  await t.test('forged forms are refused: no token, a wrong token, another site', async () => {
    const token = await page.getAttribute('form[action="/player/coins"] input[name=csrf]', 'value');
    const forged = [
      { name: 'ann', amount: '500', reason: 'Forged', direction: 'grant' },
      { name: 'ann', amount: '500', reason: 'Forged', direction: 'grant', csrf: '0'.repeat(64) },
    ];
    for (const form of forged) {
      const r = await desktop.request.post(consoleUrl('/player/coins'), { form, maxRedirects: 0 });
      assert.equal(r.status(), 403);
    }
    const crossSite = await desktop.request.post(consoleUrl('/player/coins'), {
      form: { ...forged[0], csrf: token }, headers: { Origin: 'http://evil.example' }, maxRedirects: 0 });
    assert.equal(crossSite.status(), 403);
    // A form without the token, submitted by the browser from the console's own page.
    const navigated = page.waitForURL((url) => url.pathname === '/player/ban');
    await page.evaluate(() => {
      const f = document.createElement('form');
      f.method = 'post';
      f.action = '/player/ban';
      for (const [k, v] of [['name', 'ann'], ['action', 'ban']]) {
        const i = document.createElement('input');
        i.type = 'hidden'; i.name = k; i.value = v;
        f.appendChild(i);
      }
      document.body.appendChild(f);
      f.submit();
    });
    await navigated;
    assert.match(await page.textContent('h1'), /Refused/);
    await shot(page, '06-refused.png');
    assert.equal(sql("SELECT COUNT(*) FROM ledger WHERE description = 'Forged'"), '0');
    assert.equal(sql("SELECT banned FROM users WHERE username = 'ann'"), '0');
    // With the token the same request goes through.
    const real = await desktop.request.post(consoleUrl('/player/coins'), {
      form: { name: 'ann', amount: '5', reason: 'With token', direction: 'take', csrf: token }, maxRedirects: 0 });
    assert.equal(real.status(), 303);
  });

  await t.test('a ban ends the player\'s game session and refuses their sign-in', async () => {
    const row = "SELECT * FROM playerData WHERE username = 'ann'";
    assert.match((await game('BasicQuery.php', { sqlCommand: row }, gameCookie)).text, /^ann\n/);
    await page.goto(consoleUrl('/player?name=ann'));
    await page.click('button.danger'); // the box is not ticked yet: the browser does not send the form
    assert.equal(new URL(page.url()).search, '?name=ann');
    await page.check('input[name=confirm]');
    await page.click('button.danger');
    assert.match(await page.textContent('.note.ok'), /banned/);
    assert.equal(sql("SELECT banned FROM users WHERE username = 'ann'"), '1');
    assert.equal(sql("SELECT COUNT(*) FROM sessions WHERE username = 'ann'"), '0');
    assert.equal((await game('BasicQuery.php', { sqlCommand: row }, gameCookie)).text, 'error');
    assert.equal((await game('KelvraAPI.php', { field: 'ann,secret1', action: 'login' })).text,
      'false|This account is banned.');
    await shot(page, '07-player-banned.png');
    await page.click('text=Unban player');
    assert.equal(sql("SELECT banned FROM users WHERE username = 'ann'"), '0');
  });

  await t.test('a tournament added here shows in the game\'s tournament list', async () => {
    await page.click('nav >> text=Tournaments');
    await page.fill('input[name=id]', 'console-cup');
    await page.fill('input[name=name]', 'Console Cup');
    await page.fill('input[name=end_level]', '5');
    await page.fill('input[name=end]', 'now'); // the end before the start: refused like the command line does
    await page.click('text=Add tournament');
    assert.match(await page.textContent('.note.bad'), /end must come after the start/);
    await page.fill('input[name=end]', 'now+3d');
    await page.fill('input[name=cost]', '25');
    await page.click('button:has-text("Add tournament")');
    assert.match(await page.textContent('.note.ok'), /tournament was added/);
    const list = await game('Admin.php', { action: 'GetTournamentList', data: '' });
    assert.match(list.text, /console-cup/);
    assert.match(list.text, /Console Cup/);
    await shot(page, '08-tournaments.png');
  });

  await t.test('a tournament\'s leaderboard', async () => {
    await page.click('a[href="/tournament?id=weekly-1"]');
    const rows = await page.locator('tbody td[data-label=Player]').allTextContents();
    assert.equal(rows.length, 8);
    assert.match(rows[0], /BotNora/);
    await shot(page, '09-tournament.png');
  });

  await t.test('the levels page charts where players get stuck and sets tomorrow\'s challenge', async () => {
    // Ended attempts of players (won after a replay, or lost), fewer wins the further the level.
    const rows = [];
    for (let level = 1; level <= 60; level++) {
      const attempts = 40 - Math.floor(level / 3);
      const wins = Math.round(attempts * Math.max(0.2, 0.95 - level * 0.012));
      for (let i = 0; i < attempts; i++) {
        const who = `player${String(1 + (i % 24)).padStart(2, '0')}`;
        rows.push(`('c${level}-${i}', '${who}', 0, '', ${level}, '', 1, 1798000000000, ${i < wins ? 1 : 2}, 1798000060000)`);
      }
    }
    for (let level = 1; level <= 20; level++)
      rows.push(`('t${level}', 'player01', 1, 'weekly-1', ${level}, '', 1, 1798000000000, ${level % 3 ? 1 : 2}, 0)`);
    for (let at = 0; at < rows.length; at += 200)
      sql(`INSERT INTO level_attempts(id, username, game_type, tour_id, level, digest, seed, started_ms, state, ended_ms)
           VALUES ${rows.slice(at, at + 200).join(',')};`);
    await page.click('nav >> text=Levels');
    const bars = await page.locator('figure.curve svg g title').allTextContents();
    assert.equal(bars.length, 80);
    const won1 = Math.round(40 * (0.95 - 0.012));
    assert.ok(bars.includes(`Level 1: ${won1} won of 40 attempts (${Math.round((100 * won1) / 40)} %)`), bars[0]);
    assert.equal(await page.locator('script').count(), 0);
    await page.fill('input[name=level]', '7');
    await page.click('button:has-text("Set the level")');
    assert.match(await page.textContent('.note.ok'), /level is set/);
    assert.match(await page.textContent('main'), /level 7, set by ops/);
    assert.equal(sql("SELECT level || '|' || set_by FROM daily_challenges"), '7|ops');
    await shot(page, '09b-levels.png');
  });

  await t.test('status and audit log', async () => {
    await page.click('nav >> text=Status');
    assert.match(await page.textContent('main'), /Writer queue/);
    assert.match(await page.textContent('main'), /Game sessions/);
    await shot(page, '10-status.png');
    await page.click('nav >> text=Audit log');
    const actions = await page.locator('tbody td[data-label=Action]').allTextContents();
    for (const a of ['sign in', 'grant coins', 'take coins', 'ban', 'unban', 'add tournament', 'add operator'])
      assert.ok(actions.includes(a), `audit shows ${a}`);
    assert.match(sql("SELECT operator || '|' || target || '|' || detail FROM operator_audit WHERE action = 'grant coins'"),
      /^ops\|ann\|\+50 coins, Support gift \(balance [\d,]+\)$/);
    await shot(page, '11-audit.png');
  });

  await t.test('on a phone screen', async () => {
    const phone = await browser.newContext({
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
      storageState: await desktop.storageState(),
    });
    const p = await phone.newPage();
    const pages = [['/players', '12-phone-players.png'], ['/player?name=ann', '13-phone-player.png'],
      ['/tournaments', '14-phone-tournaments.png'], ['/tournament?id=weekly-1'], ['/status'], ['/audit']];
    for (const [address, picture] of pages) {
      await p.goto(consoleUrl(address));
      const width = await p.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(width <= 390, `${address}: no sideways scrolling (the page is ${width} px wide)`);
      if (picture) await shot(p, picture, false);
    }
    await phone.close();
  });

  await t.test('signing out ends the session', async () => {
    await page.click('text=Sign out');
    assert.match(await page.textContent('.note.ok'), /signed out/);
    await page.goto(consoleUrl('/status'));
    assert.equal(new URL(page.url()).pathname, '/login');
    assert.equal(sql('SELECT COUNT(*) FROM operator_sessions'), '0');
  });

  assert.deepEqual(foreign, [], 'nothing loaded from outside the console');
});
