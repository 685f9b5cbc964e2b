// flood.test.mjs - kxcam view answers a normal request at once while clients hold its connections
// the ways that once froze it (slow headers, long polls, answers never read, idle connections).
import { test, after } from 'node:test';
import net from 'node:net';
import assert from 'node:assert/strict';
import { startViewer, until } from './harness.mjs';
import { startFlood, timedRequest } from './flood.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// "Not frozen", with room for a loaded two-core machine and Wine: the
// frozen viewer made such a request wait 8 to 30 s.
const promptMs = 3000;

let viewer;
after(async () => { await viewer?.stop(); });

async function delivered() {
  const res = await timedRequest(viewer, '/api/status', { limitMs: 4 * promptMs });
  return res.status === 200 ? JSON.parse(res.body).delivered : -1;
}

test('the page, its state and a frame answer within seconds under the flood that froze the viewer', { timeout: 120000 }, async () => {
  viewer = await startViewer({
    cameras: { cameras: [{ model: 'mono', content: 'ramp', frame_rate: 30, registers: { '0x218': 640, '0x21C': 480 } }] },
  });
  await until(async () => (await delivered()) > 0, 'the first frames', 30000);
  const flood = startFlood(viewer);
  try {
    // Long enough for every slow client to be mid-request and every unread
    // answer to fill its socket: the old server had no thread left by then.
    await sleep(3000);
    const before = await delivered();
    for (let round = 0; round < 3; round++) {
      for (const path of ['/', '/api/state', '/api/frame?after=0']) {
        const a = await timedRequest(viewer, path, { limitMs: 4 * promptMs });
        assert.equal(a.status, 200, `${path}: ${a.error || 'HTTP ' + a.status}`);
        assert.ok(a.ms < promptMs, `${path} took ${Math.round(a.ms)} ms under the flood`);
        if (path.startsWith('/api/frame')) assert.equal(a.body.length, 640 * 480);
      }
      await sleep(300);
    }
    const afterwards = await delivered();
    assert.ok(afterwards > before, `the camera kept delivering (${before} then ${afterwards} frames)`);
    assert.ok(flood.opened.slowHeaders >= 40 && flood.opened.neverRead >= 32, 'the whole flood connected');
  } finally {
    flood.stop();
  }
});

// What a client sends until the viewer closes the connection, or null when
// it stays open past limitMs.
function exchange(port, text, limitMs) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    let answer = '';
    const timer = setTimeout(() => { socket.destroy(); resolve(null); }, limitMs);
    socket.on('data', (d) => { answer += d; });
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve(answer); });
    socket.write(text);
  });
}

test('a request refused by its head is answered and closed without its body being waited for', async () => {
  const cases = [
    { name: 'POST without token, body announced and never sent', status: 403,
      text: `POST /api/stop HTTP/1.1\r\nHost: ${viewer.host}\r\nOrigin: ${viewer.origin}\r\n` +
        'Content-Type: application/json\r\nContent-Length: 4000\r\n\r\n' },
    { name: 'body above the bound, announced and never sent', status: 413,
      text: `POST /api/set HTTP/1.1\r\nHost: ${viewer.host}\r\nOrigin: ${viewer.origin}\r\n` +
        `X-Kxcam-Token: ${viewer.token}\r\nContent-Length: 100000\r\n\r\n` },
    { name: 'headers above the bound', status: 431,
      text: `GET / HTTP/1.1\r\nHost: ${viewer.host}\r\nX-Big: ${'x'.repeat(9000)}\r\n\r\n` },
  ];
  for (const c of cases) {
    const answer = await exchange(viewer.port, c.text, promptMs);
    assert.notEqual(answer, null, `${c.name}: the connection stayed open`);
    assert.match(answer, new RegExp(`^HTTP/1\\.1 ${c.status} `), `${c.name}: ${answer.slice(0, 40)}`);
  }
});
