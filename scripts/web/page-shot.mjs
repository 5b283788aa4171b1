// Opens a page in headless Chromium with a phone's viewport and touch, prints the page's console,
// with the time since navigation, and writes a screenshot once the page has run for a while.
// Usage: node --experimental-websocket scripts/web/page-shot.mjs URL OUT.png [seconds [STEP ...]]
// Steps run after the first wait, one second apart; the screenshot follows two seconds after the
// last. A step is X,Y (CSS pixels: a tap with one finger), type:TEXT (typed into the focused
// element, as a phone's keyboard does; tap a text field first), key:Enter|Backspace|Tab,
// drag:X,Y;X,Y;... (one finger through the points),
// wait:SECONDS, shot:FILE.png, reload (same browser profile: IndexedDB stays), hide / show (the
// page's visibility as when the phone switches apps), viewport:W,H (the phone turned, say),
// eval:EXPRESSION (its value, awaited, is printed).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [url, out, secondsText, ...taps] = process.argv.slice(2);
const seconds = Number(secondsText ?? 8);
const profile = mkdtempSync(join(tmpdir(), 'kelvra-chromium-'));
const browser = spawn('chromium', ['--headless=new', '--no-sandbox', '--disable-gpu', '--use-gl=swiftshader',
  '--enable-unsafe-swiftshader', '--remote-debugging-port=0', `--user-data-dir=${profile}`,
  '--window-size=390,844', 'about:blank'], { stdio: 'ignore' });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let exitCode = 0;
let started = Date.now();
try {
  const portFile = join(profile, 'DevToolsActivePort');
  for (let i = 0; i < 100 && !existsSync(portFile); ++i) await sleep(100);
  const port = readFileSync(portFile, 'utf8').split('\n')[0];
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  const ws = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((r) => ws.addEventListener('open', r));
  let nextId = 0;
  const pending = new Map();
  ws.addEventListener('message', (event) => {
    const msg = JSON.parse(event.data);
    if (msg.id && pending.has(msg.id)) {
      pending.get(msg.id)(msg);
      pending.delete(msg.id);
    } else if (msg.method === 'Runtime.consoleAPICalled') {
      console.log(`page ${Date.now() - started} ms:`, msg.params.args.map((a) => a.value ?? a.description).join(' '));
    } else if (msg.method === 'Runtime.exceptionThrown') {
      console.log('page exception:', msg.params.exceptionDetails.exception?.description ?? msg.params.exceptionDetails.text);
      exitCode = 1;
    }
  });
  const send = (method, params = {}) => new Promise((resolve) => {
    const id = ++nextId;
    pending.set(id, resolve);
    ws.send(JSON.stringify({ id, method, params }));
  });
  await send('Runtime.enable');
  await send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
  await send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  started = Date.now();
  await send('Page.navigate', { url });
  await sleep(seconds * 1000);
  const keyCodes = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };
  const visibility = (hidden) => `Object.defineProperty(document, 'visibilityState', { value: '${hidden ? 'hidden' : 'visible'}', configurable: true });
    Object.defineProperty(document, 'hidden', { value: ${hidden}, configurable: true });
    document.dispatchEvent(new Event('visibilitychange')); 'ok'`;
  for (const step of taps) {
    const [verb, ...restParts] = step.split(':');
    const rest = restParts.join(':');
    if (/^\d+(\.\d+)?,\d+(\.\d+)?$/.test(step)) {
      const [x, y] = step.split(',').map(Number);
      await send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await sleep(80);
      await send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    } else if (verb === 'drag') {
      const points = rest.split(';').map((p) => p.split(',').map(Number));
      const steps = [];
      for (let i = 1; i < points.length; ++i)  // a few moves between two points, as a finger does
        for (let k = 1; k <= 4; ++k)
          steps.push([points[i - 1][0] + (points[i][0] - points[i - 1][0]) * k / 4, points[i - 1][1] + (points[i][1] - points[i - 1][1]) * k / 4]);
      await send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: points[0][0], y: points[0][1] }] });
      for (const [x, y] of steps) {
        await sleep(30);
        await send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y }] });
      }
      await sleep(30);
      await send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    } else if (verb === 'type') {
      await send('Input.insertText', { text: rest });
    } else if (verb === 'key') {
      const code = keyCodes[rest];
      for (const type of ['rawKeyDown', 'keyUp'])
        await send('Input.dispatchKeyEvent', { type, key: rest, code: rest, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
    } else if (verb === 'wait') {
      await sleep(Number(rest) * 1000);
      continue;
    } else if (verb === 'shot') {
      const shot = await send('Page.captureScreenshot', { format: 'png' });
      writeFileSync(rest, Buffer.from(shot.result.data, 'base64'));
      console.log(`screenshot ${rest} after ${((Date.now() - started) / 1000).toFixed(1)} s`);
    } else if (verb === 'reload') {
      started = Date.now();
      await send('Page.reload', { ignoreCache: false });
    } else if (verb === 'hide' || verb === 'show') {
      await send('Runtime.evaluate', { expression: visibility(verb === 'hide') });
    } else if (verb === 'viewport') {
      const [width, height] = rest.split(',').map(Number);
      await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 2, mobile: true });
    } else if (verb === 'eval') {
      const r = await send('Runtime.evaluate', { expression: rest, returnByValue: true, awaitPromise: true });
      console.log(`eval ${rest} =>`, JSON.stringify(r.result?.result?.value ?? r.result?.exceptionDetails?.text));
    } else {
      throw new Error(`unknown step ${step}`);
    }
    await sleep(1000);
  }
  if (taps.length) await sleep(1000);
  if (process.env.KELVRA_PAUSE) {
    send('Debugger.enable');
    ws.addEventListener('message', (event) => {
      const msg = JSON.parse(event.data);
      if (msg.method === 'Debugger.paused') console.log('paused in:', msg.params.callFrames.slice(0, 25).map((f) => f.functionName).join(' < '));
    });
    send('Debugger.pause');
    await sleep(3000);
  }
  const shot = await send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(out, Buffer.from(shot.result.data, 'base64'));
  console.log(`screenshot ${out} after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  ws.close();
} finally {
  browser.kill();
  await sleep(200);
  rmSync(profile, { recursive: true, force: true });
}
process.exit(exitCode);
