// flood.mjs - clients that hold kxcam view's connections the ways that once froze it, and a timed normal request.
//
// Every client talks to 127.0.0.1 only, and each comes back a second after the viewer closes it,
// as a client set on holding the viewer would; stop() ends them all.
//   slow headers  a request's head, one more header line a second, never finished (no token)
//   long polls    frame requests with the token for a frame that never comes, one after another
//   never read    frame requests with the token, many at once, and not one answer byte read
//   idle          a connection that sends nothing
import net from 'node:net';
import http from 'node:http';

// As the viewer was found frozen: 40 slow clients, 64 long polls, 32 that never read.
export const foundFlood = { slowHeaders: 40, longPolls: 64, neverRead: 32, idle: 32 };

// No frame is ever newer than this (the largest 64-bit number).
const neverAfter = '18446744073709551615';

export function startFlood(viewer, counts = foundFlood) {
  let stopped = false;
  const sockets = new Set();
  const timers = new Set();
  const opened = { slowHeaders: 0, longPolls: 0, neverRead: 0, idle: 0 };

  const later = (fn, ms) => {
    const t = setTimeout(() => { timers.delete(t); if (!stopped) fn(); }, ms);
    timers.add(t);
  };
  // One client of a kind: opens a connection, runs start on it, and opens
  // another a second after the viewer closes it.
  const client = (kind, start) => {
    if (stopped) return;
    const socket = net.connect({ host: '127.0.0.1', port: viewer.port });
    opened[kind]++;
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => { sockets.delete(socket); later(() => client(kind, start), 1000); });
    socket.on('connect', () => start(socket));
  };

  const slowHeader = (socket) => {
    socket.write(`GET /api/state HTTP/1.1\r\nHost: ${viewer.host}\r\n`);
    const tick = setInterval(() => { if (!socket.destroyed) socket.write('X-Slow: 1\r\n'); }, 1000);
    socket.on('close', () => clearInterval(tick));
    socket.resume();
  };
  const frameRequest = (after) =>
    `GET /api/frame?after=${after} HTTP/1.1\r\nHost: ${viewer.host}\r\nX-Kxcam-Token: ${viewer.token}\r\n\r\n`;
  const longPoll = (socket) => {
    // The next poll as soon as an answer ends (each is one 204 without a body).
    let text = '';
    socket.on('data', (d) => {
      text += d;
      while (text.includes('\r\n\r\n')) {
        text = text.slice(text.indexOf('\r\n\r\n') + 4);
        if (!socket.destroyed) socket.write(frameRequest(neverAfter));
      }
    });
    socket.write(frameRequest(neverAfter));
  };
  const neverRead = (socket) => {
    socket.pause();
    socket.write(frameRequest(0).repeat(200));
  };
  const idle = (socket) => { socket.resume(); };

  for (let i = 0; i < counts.slowHeaders; i++) client('slowHeaders', slowHeader);
  for (let i = 0; i < counts.longPolls; i++) client('longPolls', longPoll);
  for (let i = 0; i < counts.neverRead; i++) client('neverRead', neverRead);
  for (let i = 0; i < counts.idle; i++) client('idle', idle);

  return {
    opened,
    open: () => sockets.size,
    stop() {
      stopped = true;
      for (const t of timers) clearTimeout(t);
      for (const s of sockets) s.destroy();
    },
  };
}

// One request as the page makes it, on a connection of its own; resolves to
// { ms, status, body }, or { ms: Infinity, error } when no answer came within
// limitMs.
export function timedRequest(viewer, path, { token = true, limitMs = 60000 } = {}) {
  const start = performance.now();
  return new Promise((resolve) => {
    const headers = { Host: viewer.host, Connection: 'close' };
    if (token) headers['X-Kxcam-Token'] = viewer.token;
    // A timer of its own: a socket's timeout starts only once it connects,
    // and a frozen server may not even take the connection.
    const timer = setTimeout(() => {
      req.destroy();
      resolve({ ms: Infinity, error: 'no answer in ' + limitMs + ' ms' });
    }, limitMs);
    const done = (answer) => { clearTimeout(timer); resolve(answer); };
    const req = http.request({ host: '127.0.0.1', port: viewer.port, path, headers, setHost: false, agent: false },
      (res) => {
        const chunks = [];
        res.on('data', (d) => chunks.push(d));
        res.on('end', () => done({ ms: performance.now() - start, status: res.statusCode, body: Buffer.concat(chunks) }));
        res.on('error', (e) => done({ ms: Infinity, error: String(e) }));
      });
    req.on('error', (e) => done({ ms: Infinity, error: String(e) }));
    req.end();
  });
}
