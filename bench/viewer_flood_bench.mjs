// viewer_flood_bench.mjs - how kxcam view answers, and how the camera keeps sending, while clients
// hold its connections the ways that once froze it (a benchmark, not a test; figures in
// docs/performance.md).
//
//   node bench/viewer_flood_bench.mjs [seconds]     (after scripts/browser-deps; KXCAM as in the tests)
//
// A 1920 x 1080 Mono8 camera at 30 frames/s, first quiet, then under tests/browser/flood.mjs's flood
// (40 slow-header clients, 64 long polls, 32 clients that never read, 32 idle connections), each
// for the given seconds: the time of a normal request (the page, /api/state, a frame) made one
// after another on fresh connections, the driver's delivered frames per second, and kxcam's
// resident memory. All traffic goes to 127.0.0.1; the flood ends with each phase.
import { readFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { startViewer } from '../tests/browser/harness.mjs';
import { startFlood, timedRequest, foundFlood } from '../tests/browser/flood.mjs';

const seconds = Number(process.argv[2] || 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const paths = ['/', '/api/state', '/api/frame?after=0'];

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function residentMiB(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

async function delivered(viewer) {
  const res = await timedRequest(viewer, '/api/status', { limitMs: 60000 });
  return res.status === 200 ? JSON.parse(res.body).delivered : NaN;
}

// Normal requests one after another for the phase's time, with the delivered
// rate and resident memory over it.
async function phase(viewer, name) {
  const times = [];
  const failed = [];
  const memory = [];
  const sampler = setInterval(() => memory.push(residentMiB(viewer.pid)), 250);
  const before = await delivered(viewer);
  const t0 = Date.now();
  for (let i = 0; Date.now() - t0 < seconds * 1000; i++) {
    const a = await timedRequest(viewer, paths[i % paths.length], { limitMs: 60000 });
    if (a.status === 200) times.push(a.ms);
    else failed.push(a.error || 'HTTP ' + a.status);
    await sleep(100);
  }
  const after = await delivered(viewer);
  const rate = (after - before) / ((Date.now() - t0) / 1000);
  clearInterval(sampler);
  const mem = memory.filter((m) => !Number.isNaN(m));
  const f = (n) => (n === undefined ? '-' : n.toFixed(1));
  console.log(`${name}: ${times.length} requests answered, ${failed.length} not${failed.length ? ' (' + [...new Set(failed)].join(', ') + ')' : ''}; time median ${f(percentile(times, 50))} ms, ` +
    `p95 ${f(percentile(times, 95))} ms, max ${f(Math.max(...times))} ms; delivered ${f(rate)}/s; ` +
    `resident ${f(Math.min(...mem))}…${f(Math.max(...mem))} MiB`);
}

console.log(`kxcam view flood benchmark, ${seconds} s per phase, ${cpus().length} cores (${cpus()[0].model})`);
const viewer = await startViewer({
  cameras: { cameras: [{ model: 'mono', content: 'ramp', frame_rate: 30, registers: { '0x218': 1920, '0x21C': 1080 } }] },
});
try {
  await sleep(2000);
  await phase(viewer, 'quiet');
  const flood = startFlood(viewer, foundFlood);
  await sleep(3000);
  await phase(viewer, `flood (${Object.entries(foundFlood).map(([k, v]) => `${v} ${k}`).join(', ')})`);
  flood.stop();
  await sleep(2000);
  await phase(viewer, 'after the flood');
} finally {
  await viewer.stop();
}
