// harness.mjs - starts `kxcam view` on simulated cameras and Debian's Chromium for the browser tests.
//
// KXCAM names the program (default: the release tree's); KXCAM_EMULATOR runs it through an
// emulator (cmake/wine-run for the Windows kxcam.exe); KXCAM_CHROMIUM names the browser
// (default /usr/bin/chromium). The test hooks (unplug, replug) are on: KXCAM_VIEW_TEST_HOOKS=1.
import { before, after, beforeEach, afterEach } from 'node:test';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import http from 'node:http';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, '..', '..');

// The simulated cameras of most tests: a monochrome and a colour one with a
// small window (quick to send and to draw), sending the sequence-numbered
// byte ramp so that a test knows every byte the camera sent.
export const smallCameras = {
  cameras: [
    { model: 'mono', content: 'ramp', frame_rate: 30, registers: { '0x218': 320, '0x21C': 240 } },
    { model: 'color', content: 'ramp', frame_rate: 30, registers: { '0x218': 320, '0x21C': 240 } },
  ],
};

// Starts kxcam view; resolves once it printed its address.
export async function startViewer({ cameras = smallCameras, args = [] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'kxcam-view-test-'));
  const config = join(dir, 'cameras.json');
  const trace = join(dir, 'trace.jsonl');
  writeFileSync(config, JSON.stringify(cameras));
  const program = process.env.KXCAM || join(root, 'build', 'release', 'bin', 'kxcam');
  const emulator = process.env.KXCAM_EMULATOR;
  const command = emulator ? [emulator, program] : [program];
  const child = spawn(command[0], [...command.slice(1), 'view', ...args], {
    env: { ...process.env, QMSIM_CONFIG: config, QMSIM_TRACE: trace, KXCAM_VIEW_TEST_HOOKS: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true, // its own process group, so that stop() ends an emulator's children too
  });
  let output = '';
  const url = await new Promise((resolvePromise, reject) => {
    const timer = setTimeout(() => reject(new Error('kxcam view printed no address:\n' + output)), 60000);
    const onData = (data) => {
      output += data;
      const m = /kxcam view: (http:\/\/\S+)/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolvePromise(m[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (data) => { output += data; });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error('kxcam view exited with ' + code + ':\n' + output));
    });
  });
  const parsed = new URL(url);
  const viewer = {
    url,
    origin: parsed.origin,
    host: parsed.host,
    port: Number(parsed.port),
    token: parsed.searchParams.get('token'),
    traceFile: trace,
    pid: child.pid, // kxcam's, or the emulator's
    output: () => output,
    // The register writes the simulated camera received, in order. The
    // simulator may be writing its last line as it is read: only lines it
    // has ended count.
    writes(address) {
      if (!existsSync(trace)) return [];
      const text = readFileSync(trace, 'utf8');
      const ended = text.slice(0, text.lastIndexOf('\n') + 1);
      return ended.split('\n').filter(Boolean).map((l) => JSON.parse(l))
        .filter((e) => e.op === 'write' && (address === undefined || e.address === address));
    },
    async stop() {
      child.removeAllListeners('exit');
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone already */ }
        const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }, 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return viewer;
}

// Debian's Chromium, headless, in a fresh profile of its own.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'kxcam-view-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KXCAM_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    viewport: { width: 1280, height: 800 },
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// A plain HTTP request with exactly the headers given (Host included), so
// tests can send what a browser on another site, or a rebinding DNS name,
// would send.
export function rawRequest(port, { method = 'GET', path = '/', headers = {}, body } = {}) {
  return new Promise((resolvePromise, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, headers, setHost: false }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('end', () => resolvePromise({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// Waits until fn() returns something truthy; fails after timeout ms.
export async function until(fn, what, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The byte the simulated camera's ramp puts at index i of frame seq.
export function rampByte(seq, i) {
  if (i < 8) return Number((BigInt(seq) >> BigInt(8 * i)) & 0xffn);
  return (seq * 31 + i) & 0xff;
}

// The value of a uint32 as the trace shows a 4-byte write: little-endian hex.
export function u32Hex(value) {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(value >>> 0);
  return b.toString('hex');
}

// One browser for a test file and, for each test, a viewer on the small
// cameras with a page open on it: the test files that call this read them
// as `browser`, `viewer` and `page` (live bindings, set by the hooks).
export let browser;
export let viewer;
export let page;
export function usePageOnViewer() {
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });
  beforeEach(async () => {
    viewer = await startViewer();
    page = await browser.newPage();
    page.on('pageerror', (e) => console.log('page error:', e.message));
    await page.goto(viewer.url);
  });
  afterEach(async () => {
    await page?.close();
    await viewer?.stop();
  });
}

// The frame number the page shows, and its message line.
export const sequence = () => page.evaluate(() => Number(document.getElementById('frame').dataset.sequence));
export const message = () => page.locator('#message').textContent();

// Waits until the frame number the page shows stays the same for quietMs
// (frames already on their way are drawn first); returns that number.
export async function untilQuiet(quietMs, what) {
  let last = await sequence();
  await until(async () => {
    await new Promise((r) => setTimeout(r, quietMs));
    const now = await sequence();
    const quiet = now === last;
    last = now;
    return quiet;
  }, what);
  return last;
}

// Stops the stream and waits until the last frame is drawn, so the picture holds still.
export async function stopAndSettle() {
  await page.click('#stop');
  await until(async () => (await page.locator('#connection').textContent()) === 'stopped', 'the stream stopped');
  await untilQuiet(300, 'the last frame drawn');
}
