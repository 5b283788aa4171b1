// Lighthouse's mobile performance score of the game's page, several runs against kelvra-server on
// loopback with Debian's chromium (software GL, so read the times as ratios), and the median.
// Lighthouse comes from npm (Node 20 runs 12.x): npm i -E --prefix DIR lighthouse@12.2.3
// Usage: node bench/web/lighthouse.mjs SERVER_BINARY PAGE_FOLDER LIGHTHOUSE_CLI [RUNS] [OUT_DIR]
//   LIGHTHOUSE_CLI: DIR/node_modules/lighthouse/cli/index.js
// Prints each run's score, TBT, TTI, LCP and CLS, the median, and the page's longest main-thread
// tasks in the median run (where the blocking time comes from).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromiumArgs, startAndWait, stop } from '../../tests/browser/game-page.mjs';

const [serverBinary, webApp, cli, runsText = '5', outArg] = process.argv.slice(2);
if (!serverBinary || !webApp || !cli) {
  console.error('usage: node bench/web/lighthouse.mjs SERVER_BINARY PAGE_FOLDER LIGHTHOUSE_CLI [RUNS] [OUT_DIR]');
  process.exit(2);
}
const runs = Number(runsText);
const dir = mkdtempSync(path.join(tmpdir(), 'kelvra-lighthouse-'));
const out = outArg ? path.resolve(outArg) : dir;
mkdirSync(out, { recursive: true });
const started = await startAndWait(serverBinary, ['serve', '--listen', '127.0.0.1:0', '--db', path.join(dir, 'kelvra.db'),
  '--hash', 'min', '--web-root', webApp], /listening on http:\/\/127\.0\.0\.1:(\d+)/, 'kelvra-server');
const url = `http://127.0.0.1:${started.match[1]}/play/`;
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const flags = ['--headless=new', ...chromiumArgs, ...(root ? ['--no-sandbox'] : [])];
const results = [];
try {
  for (let i = 0; i < runs; ++i) {
    const file = path.join(out, `lighthouse-${i + 1}.json`);
    execFileSync(process.execPath, [cli, url, '--quiet', '--only-categories=performance', '--output=json',
      `--output-path=${file}`, `--chrome-flags=${flags.join(' ')}`], {
      stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, CHROME_PATH: '/usr/bin/chromium' } });
    const lhr = JSON.parse(readFileSync(file, 'utf8'));
    const a = lhr.audits;
    const r = {
      file, score: Math.round(lhr.categories.performance.score * 100), tbt: a['total-blocking-time'].numericValue,
      tti: a.interactive.numericValue, lcp: a['largest-contentful-paint'].numericValue,
      cls: a['cumulative-layout-shift'].numericValue,
      tasks: (a['long-tasks']?.details?.items ?? []).map((t) => [Math.round(t.startTime), Math.round(t.duration), t.url]),
    };
    results.push(r);
    console.log(`run ${i + 1}: performance ${r.score} (TBT ${r.tbt.toFixed(0)} ms, TTI ${(r.tti / 1000).toFixed(1)} s, ` +
      `LCP ${(r.lcp / 1000).toFixed(1)} s, CLS ${r.cls.toFixed(3)})`);
  }
} finally {
  await stop(started.child);
}
const sorted = [...results].sort((x, y) => x.score - y.score);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`median: performance ${median.score} (TBT ${median.tbt.toFixed(0)} ms, TTI ${(median.tti / 1000).toFixed(1)} s, ` +
  `LCP ${(median.lcp / 1000).toFixed(1)} s, CLS ${median.cls.toFixed(3)}); scores ${results.map((r) => r.score).join(' ')}`);
console.log('long tasks of the median run (start ms, duration ms, script):');
for (const [start, duration, script] of median.tasks) console.log(`  ${start} ${duration} ${script}`);
