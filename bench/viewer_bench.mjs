// viewer_bench.mjs - what kxcam view costs and delivers (a benchmark, not a test; figures in
// docs/performance.md).
//
//   node bench/viewer_bench.mjs [seconds]        (after scripts/browser-deps; KXCAM as in the tests)
//
// 1. 640 x 480 Mono8 at the camera's 30 frames/s: frames drawn on the page's canvas per second,
//    and the delay from the driver's callback to the canvas (the page's frame timestamps).
// 2. 1920 x 1080 Mono8: the driver's delivered frames per second with the page open against
//    `kxcam stream` on the same camera without a viewer, at the camera's 30 frames/s and with
//    the camera sending as fast as it can.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir, cpus } from 'node:os';
import { join } from 'node:path';
import { startViewer, launchBrowser, root } from '../tests/browser/harness.mjs';

const seconds = Number(process.argv[2] || 10);
const kxcam = process.env.KXCAM || join(root, 'build', 'release', 'bin', 'kxcam');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The numbered ramp on every side: kxcam stream asks the simulated camera for
// it anyway (to count missing frames), and an unpaced camera's rate depends
// on what it renders.
function camera(width, height, rate) {
  return {
    cameras: [{ model: 'mono', content: 'ramp', frame_rate: rate, registers: { '0x218': width, '0x21C': height } }],
  };
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function status(viewer) {
  const res = await fetch(viewer.origin + '/api/status', { headers: { 'X-Kxcam-Token': viewer.token } });
  return res.json();
}

// Frames drawn and callback-to-canvas delays over the measuring window.
// Without a browser (browser null) only the delivered rate is measured: the
// viewer streams with nobody looking.
async function pageFigures(browser, cameras) {
  const viewer = await startViewer({ cameras });
  if (!browser) {
    await sleep(2000);
    const before = await status(viewer);
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const after = await status(viewer);
    await viewer.stop();
    return { delivered: (after.delivered - before.delivered) / ((Date.now() - t0) / 1000) };
  }
  const page = await browser.newPage();
  await page.goto(viewer.url);
  await sleep(2000);
  const start = await page.evaluate(() => ({ drawn: window.kxcamViewer.stats.drawn, at: Date.now() }));
  const before = await status(viewer);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const after = await status(viewer);
  const t1 = Date.now();
  const end = await page.evaluate((from) => {
    const s = window.kxcamViewer.stats;
    const latencies = s.latencies.filter((_, i) => s.drawTimes[i] >= from);
    return { drawn: s.drawn, at: Date.now(), latencies };
  }, start.at);
  await page.close();
  await viewer.stop();
  return {
    shown: (end.drawn - start.drawn) / ((end.at - start.at) / 1000),
    delivered: (after.delivered - before.delivered) / ((t1 - t0) / 1000),
    latency: end.latencies.length
      ? { median: percentile(end.latencies, 50), p95: percentile(end.latencies, 95), max: Math.max(...end.latencies) }
      : null,
  };
}

// kxcam stream on the same camera, no viewer: its summary's frames per second.
function streamRate(cameras) {
  const dir = mkdtempSync(join(tmpdir(), 'kxcam-view-bench-'));
  const config = join(dir, 'cameras.json');
  writeFileSync(config, JSON.stringify(cameras));
  const out = execFileSync(kxcam, ['stream', '--seconds', String(seconds), '--json'], {
    env: { ...process.env, QMSIM_CONFIG: config }, encoding: 'utf8',
  });
  rmSync(dir, { recursive: true, force: true });
  return JSON.parse(out).fps;
}

const browser = await launchBrowser();
const fmt = (n) => n.toFixed(1);
console.log(`kxcam view benchmark, ${seconds} s per figure, ${cpus().length} cores (${cpus()[0].model})`);

const vga = await pageFigures(browser, camera(640, 480, 30));
console.log(`640x480 Mono8 at 30/s: shown ${fmt(vga.shown)}/s, delivered ${fmt(vga.delivered)}/s, ` +
  `callback to canvas median ${vga.latency?.median} ms, p95 ${vga.latency?.p95} ms, max ${vga.latency?.max} ms`);

for (const rate of [30, 0]) {
  const cameras = camera(1920, 1080, rate);
  const alone = streamRate(cameras);
  const unwatched = await pageFigures(null, cameras);
  const viewed = await pageFigures(browser, cameras);
  console.log(`1920x1080 Mono8, camera ${rate ? rate + '/s' : 'as fast as it can'}: delivered without viewer ` +
    `${fmt(alone)}/s; viewer with no page ${fmt(unwatched.delivered)}/s (ratio ${(unwatched.delivered / alone).toFixed(3)}); ` +
    `with the page open ${fmt(viewed.delivered)}/s (ratio ${(viewed.delivered / alone).toFixed(3)}), ` +
    `shown ${fmt(viewed.shown)}/s, callback to canvas median ${viewed.latency?.median} ms`);
}
await browser.close();
