// Driving the game's page in chromium as a phone's user does (touch, the on-screen keyboard) and
// asking the game what it shows (app/web/PageProbe.cpp). Shared by the browser test and the page's
// benchmark (bench/web/page_cost.mjs).
import { spawn } from 'node:child_process';

export const canvasSize = { width: 720, height: 1280 };  // the reference; a longer screen's is taller
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts a program and resolves with the first match of pattern in its output.
export function startAndWait(command, args, pattern, what) {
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

export async function stop(child) {
  if (child && child.exitCode === null && child.signalCode === null) {
    child.kill('SIGTERM');
    await new Promise((resolve) => child.on('exit', resolve));
  }
}

// Headless chromium as the tests run it: software GL, no sandbox as root.
export const chromiumArgs = ['--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
  '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--autoplay-policy=no-user-gesture-required'];

// One page of the game. onFail(what) runs before a wait that timed out throws (a photograph, say).
export class GamePage {
  constructor(page, cdp, { onFail = async () => {}, log = [] } = {}) {
    this.page = page;
    this.cdp = cdp;
    this.onFail = onFail;
    this.log = log;
  }

  // The game's answers about the screen, in CSS pixels of the page.
  probe(kind, arg) {
    return this.page.evaluate(([kind, arg, canvas]) => {
      const M = window.Module;
      if (!M || !M._kelvra_probe_node || !M.HEAPU8) return null;
      const toPage = () => {
        const r = M.canvas.getBoundingClientRect();
        const height = M._kelvra_probe_canvas_height ? M._kelvra_probe_canvas_height() : canvas.height;
        const s = Math.min(r.width / canvas.width, r.height / height);
        return { x: r.left + (r.width - canvas.width * s) / 2 + M._kelvra_probe_x() * s,
                 y: r.top + (r.height - height * s) / 2 + M._kelvra_probe_y() * s };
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
        case 'level': {
          // The dealt seed is a 64-bit number: read as its decimal text.
          const n = M._kelvra_probe_dealt_seed ? M._kelvra_probe_dealt_seed() : -1;
          const seed = n < 0 ? null : new TextDecoder().decode(M.HEAPU8.slice(M._kelvra_probe_buffer(), M._kelvra_probe_buffer() + n));
          return { state: M._kelvra_probe_level_state(), settled: M._kelvra_probe_settled(),
                   score: M._kelvra_probe_score(), stars: M._kelvra_probe_stars(), seed };
        }
        case 'frames': return M._kelvra_page_frames_drawn ? M._kelvra_page_frames_drawn() : null;
        default: return null;
      }
    }, [kind, arg, canvasSize]);
  }

  async until(what, seconds, check) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > deadline) {
        await this.onFail(what).catch(() => {});
        throw new Error(`timed out after ${seconds} s waiting for ${what}; page log tail:\n${this.log.slice(-15).join('\n')}`);
      }
      await sleep(100);
    }
  }

  shown(nodePath, seconds = 30) {
    return this.until(`${nodePath} shown`, seconds, () => this.probe('node', nodePath));
  }

  async touch(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(({ x, y }) => ({ x, y })) });
  }

  // One finger: down, a short hold, up.
  async tap(nodePath) {
    const at = await this.shown(nodePath);
    await this.touch('touchStart', [at]);
    await sleep(60);
    await this.touch('touchEnd', []);
    await sleep(150);
  }

  // Taps a text field and types into it: into the page's keyboard box (the hidden input a touch
  // on a field focuses, so that a phone shows its keyboard) as a phone's keyboard does, else as
  // key presses on the canvas.
  async typeInto(nodePath, text) {
    await this.tap(nodePath);
    if (await this.page.evaluate(() => document.activeElement?.id === 'kelvra-keyboard'))
      await this.page.keyboard.insertText(text);
    else await this.page.keyboard.type(text, { delay: 20 });
    await sleep(150);
  }

  // A chain: the finger goes down on the first square, moves through each next square's centre
  // and lifts on the last, a few frames apart, as a player's finger does. The game reads the
  // finger once a frame, so on a slow frame the finger waits on each square until the game has
  // taken it into the chain (two squares passed within one frame would read as one jump).
  async chain(cells, stepMs = 50) {
    const points = [];
    for (const cell of cells) {
      const at = await this.probe('square', cell);
      if (!at) throw new Error(`square ${cell} is not on the board`);
      points.push(at);
    }
    const chainLength = () => this.page.evaluate(() => {
      const M = window.Module;
      return M && M._kelvra_probe_chain_length ? M._kelvra_probe_chain_length() : -1;
    });
    const taken = async (i) => {
      await sleep(stepMs);
      const deadline = Date.now() + 10000;
      for (let n = await chainLength(); n >= 0 && n < i + 1; n = await chainLength()) {
        if (Date.now() > deadline) throw new Error(`the chain did not take square ${cells[i]} (it holds ${n})`);
        await sleep(10);
      }
    };
    await this.touch('touchStart', [points[0]]);
    await taken(0);
    for (const [i, p] of points.entries()) {
      if (i === 0) continue;
      await this.touch('touchMove', [p]);
      await taken(i);
    }
    await this.touch('touchEnd', []);
  }

  // From the sign-in panel: registers the player, closes the confirmation and signs in.
  async registerAndSignIn(player) {
    await this.tap('**/Parent/Login/SignupButton');
    await this.shown('**/Parent/Register/CreateButton');
    await this.typeInto('**/Parent/Register/Username', player.name);
    await this.typeInto('**/Parent/Register/Email', player.email);
    await this.typeInto('**/Parent/Register/Password', player.password);
    await this.tap('**/Parent/Register/CreateButton');
    await this.shown('**/MainMenu/RegisterConfirmation/Frame/Close');
    await this.tap('**/MainMenu/RegisterConfirmation/Frame/Close');
    // (A build that signs in only on the sign-in panel shows that instead: sign in there.)
    const next = await this.until('the main menu or the sign-in panel', 60, async () =>
      (await this.probe('node', '**/ModeSelection/Main/Campaign')) ? 'menu'
        : (await this.probe('node', '**/Parent/Login/Username')) ? 'sign-in' : null);
    if (next === 'sign-in') {
      await this.typeInto('**/Parent/Login/Username', player.name);
      await this.typeInto('**/Parent/Login/Password', player.password);
      await this.page.keyboard.press('Enter');
    }
    await this.shown('**/ModeSelection/Main/Campaign', 60);
  }

  // Frames the game drew over the next `seconds` (not animation frames the browser offered).
  async framesDrawnOver(seconds) {
    const before = await this.probe('frames');
    await sleep(seconds * 1000);
    return (await this.probe('frames')) - before;
  }
}
