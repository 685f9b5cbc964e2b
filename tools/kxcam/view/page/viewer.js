// viewer.js - the viewer page: pulls frames as fast as it can draw them, lets the user zoom into them
// and read pixels, shows counters and the camera's controls, saves snapshots at the frame's own
// depth and settings files, and reports every refusal as kxcam set does.
(function () {
  'use strict';

  const token = new URLSearchParams(location.search).get('token') || '';
  const $ = (id) => document.getElementById(id);
  const canvas = $('frame');
  const context = canvas.getContext('2d');
  const overlay = $('overlay');
  const overlayContext = overlay.getContext('2d');

  // What tests and the benchmark read: frames drawn and the delay from the
  // driver's callback to the canvas.
  const stats = { drawn: 0, sequence: 0, latencies: [], drawTimes: [], errors: [] };
  window.kxcamViewer = { stats };

  let state = null;          // the last /api/state answer
  let generation = -1;
  let imageData = null;
  // The frame shown: its header, its camera values and 8-bit values (for
  // the readout and the snapshot), its format.
  let shown = null;
  let reuse = {};
  let zoom = 'fit';
  let cursor = null;         // the last mouse position over the picture

  function api(path, body) {
    const options = { headers: { 'X-Kxcam-Token': token }, cache: 'no-store' };
    if (body !== undefined) {
      options.method = 'POST';
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    return fetch(path, options);
  }

  function showMessage(text, kind) {
    const box = $('message');
    box.textContent = text;
    box.className = 'message ' + (kind || '');
  }

  // "set exposure refused: STATUS_PARAMETER_OUT_OF_BOUND (-13): value outside ... [KXAECControl(2)]";
  // the camera layer's refusals say the limit broken themselves, as kxcam
  // set does: "set exposure: exposure 200000 refused: above the maximum of ...".
  function refusalText(what, refused) {
    if (refused.code <= -101 && refused.reason) return what + ': ' + refused.reason;
    let text = what + ' refused: ' + refused.status;
    if (refused.code) text += ' (' + refused.code + ')';
    if (refused.reason) text += ': ' + refused.reason;
    if (refused.call) text += ' [' + refused.call + ']';
    return text;
  }

  // Sends a request and shows its outcome once the controls show the
  // camera's values after it.
  async function post(what, path, body) {
    let text = what + ': done';
    let kind = 'info';
    let ok = false;
    try {
      const res = await api(path, body || {});
      const answer = await res.json().catch(() => ({}));
      if (res.status === 422 && answer.refused) {
        text = refusalText(what, answer.refused);
        kind = 'error';
        renderedControls = '';  // show the camera's value again, not the refused one
      } else if (!res.ok) {
        text = what + ' failed: HTTP ' + res.status + (answer.error ? ': ' + answer.error : '');
        kind = 'error';
      } else {
        ok = true;
      }
    } catch (e) {
      text = what + ' failed: ' + e.message;
      kind = 'error';
    }
    await loadState();
    showMessage(text, kind);
    return ok;
  }

  // --- Frames ---------------------------------------------------------------

  async function frameLoop() {
    for (;;) {
      try {
        const res = await api('/api/frame?after=' + stats.sequence);
        if (res.status === 204) continue;
        if (!res.ok) throw new Error('HTTP ' + res.status);
        const bytes = new Uint8Array(await res.arrayBuffer());
        draw(bytes, {
          sequence: Number(res.headers.get('X-Frame-Sequence')),
          width: Number(res.headers.get('X-Frame-Width')),
          height: Number(res.headers.get('X-Frame-Height')),
          format: res.headers.get('X-Frame-Format'),
          time: Number(res.headers.get('X-Frame-Time')),
        });
      } catch (e) {
        stats.errors.push(String(e.message || e));
        await new Promise((r) => setTimeout(r, 500));
      }
    }
  }

  function draw(bytes, frame) {
    if (canvas.width !== frame.width || canvas.height !== frame.height || !imageData) {
      canvas.width = overlay.width = frame.width;
      canvas.height = overlay.height = frame.height;
      imageData = context.createImageData(frame.width, frame.height);
      reuse = {};
      layoutCanvas();
    }
    const decoded = KxcamFrame.decodeFrameValues(bytes, frame.width, frame.height, frame.format, imageData.data,
      { saturation: $('saturation').checked, reuse });
    reuse = { values: decoded.values, eight: decoded.eight };
    context.putImageData(imageData, 0, 0);
    shown = { frame, values: decoded.values, eight: decoded.eight, format: decoded.format, max: decoded.max };
    stats.drawn++;
    stats.sequence = frame.sequence;
    const now = Date.now();
    stats.drawTimes.push(now);
    stats.latencies.push(now - frame.time);
    if (stats.drawTimes.length > 600) { stats.drawTimes.shift(); stats.latencies.shift(); }
    canvas.dataset.sequence = String(frame.sequence);
    canvas.dataset.format = frame.format;
    $('latency').textContent = (now - frame.time) + ' ms';
    $('frame-info').textContent = frame.width + ' × ' + frame.height + ' ' + frame.format + ' #' + frame.sequence;
    $('saturated').textContent = decoded.saturated ? decoded.saturated + ' saturated' : '';
    drawHistogram(decoded.histogram, decoded.format);
    if (cursor) readPixel(cursor);
  }

  // --- Zoom, panning and the pixel under the cursor -----------------------------

  // Fit: the frame as large as the space allows, keeping its shape. 1:1,
  // 2:1, 4:1: that many screen pixels a camera pixel, the viewport scrolled
  // to pan. The overlay for dragging lies exactly over the frame.
  function layoutCanvas() {
    const viewport = $('viewport');
    let w, h;
    if (zoom === 'fit') {
      const space = viewport.parentElement.clientWidth;
      const scale = Math.min(space / canvas.width, (window.innerHeight * 0.75) / canvas.height);
      w = Math.floor(canvas.width * scale);
      h = Math.floor(canvas.height * scale);
    } else {
      // Camera pixels to CSS pixels so that each is zoom device pixels.
      const ratio = window.devicePixelRatio || 1;
      w = (canvas.width * zoom) / ratio;
      h = (canvas.height * zoom) / ratio;
    }
    canvas.style.width = overlay.style.width = w + 'px';
    canvas.style.height = overlay.style.height = h + 'px';
    viewport.classList.toggle('zoomed', zoom !== 'fit');
    viewport.dataset.zoom = String(zoom);
  }
  window.addEventListener('resize', layoutCanvas);

  function setZoom(value, around) {
    const viewport = $('viewport');
    // Keep the camera pixel under the cursor (or the centre) where it is.
    const box = canvas.getBoundingClientRect();
    const vbox = viewport.getBoundingClientRect();
    const at = around || { clientX: vbox.left + vbox.width / 2, clientY: vbox.top + vbox.height / 2 };
    const fx = (at.clientX - box.left) / box.width, fy = (at.clientY - box.top) / box.height;
    zoom = value;
    for (const b of document.querySelectorAll('.zoom button')) b.classList.toggle('active', b.dataset.zoom === String(value));
    layoutCanvas();
    const nbox = canvas.getBoundingClientRect();
    viewport.scrollLeft = Math.max(0, fx * nbox.width - (at.clientX - vbox.left));
    viewport.scrollTop = Math.max(0, fy * nbox.height - (at.clientY - vbox.top));
  }
  for (const b of document.querySelectorAll('.zoom button')) {
    b.addEventListener('click', () => setZoom(b.dataset.zoom === 'fit' ? 'fit' : Number(b.dataset.zoom)));
  }

  const CHANNELS = ['R', 'G', 'B'];
  const TILES = { RG: [0, 1, 1, 2], GR: [1, 0, 2, 1], GB: [1, 2, 0, 1], BG: [2, 1, 1, 0] };

  // The camera's value at the pixel under the cursor: raw as the camera sent
  // it, and scaled to 16 bits; the colour of its filter for Bayer frames.
  function readPixel(event) {
    const out = $('pixel-readout');
    if (!shown) return;
    const p = framePoint(event);
    const x = Math.min(canvas.width - 1, Math.floor(p.x)), y = Math.min(canvas.height - 1, Math.floor(p.y));
    const raw = shown.values[y * canvas.width + x];
    const scaled = KxcamFrame.scale16(raw, shown.format.bits);
    const colour = shown.format.layout ? ' ' + CHANNELS[TILES[shown.format.layout][((y & 1) << 1) | (x & 1)]] : '';
    out.textContent = 'x ' + x + ', y ' + y + colour + ': ' + raw + ' of ' + shown.max + ' (16-bit ' + scaled + ')' +
      (raw === shown.max ? ' saturated' : '');
    Object.assign(out.dataset, { x: String(x), y: String(y), raw: String(raw), scaled: String(scaled) });
  }
  canvas.addEventListener('mousemove', (event) => { cursor = { clientX: event.clientX, clientY: event.clientY }; readPixel(cursor); });
  canvas.addEventListener('mouseleave', () => { cursor = null; });

  function drawHistogram(histogram, format) {
    const h = $('histogram');
    const c = h.getContext('2d');
    const log = $('histogram-log').checked;
    const left = 40, bottom = 18, top = 6, right = 8;
    const plotW = h.width - left - right, plotH = h.height - top - bottom;
    let max = 1;
    for (let i = 0; i < 256; i++) if (histogram[i] > max) max = histogram[i];
    const height = (n) => (log ? Math.log10(1 + n) / Math.log10(1 + max) : n / max) * plotH;
    c.fillStyle = '#111';
    c.fillRect(0, 0, h.width, h.height);
    c.fillStyle = '#4fa3ff';
    for (let i = 0; i < 256; i++) {
      const bar = height(histogram[i]);
      c.fillRect(left + (i * plotW) / 256, top + plotH - bar, Math.max(1, plotW / 256), bar);
    }
    // Axes: the camera's values below (bins of 2^(bits - 8) values), counts beside.
    c.strokeStyle = '#9aa3ad';
    c.fillStyle = '#9aa3ad';
    c.font = '10px system-ui, sans-serif';
    c.beginPath();
    c.moveTo(left - 0.5, top);
    c.lineTo(left - 0.5, top + plotH + 0.5);
    c.lineTo(left + plotW, top + plotH + 0.5);
    c.stroke();
    const top_ = format.bits === 16 ? 0xffff : (1 << format.bits) - 1;
    c.textBaseline = 'top';
    for (const f of [0, 0.25, 0.5, 0.75, 1]) {
      const x = left + f * plotW;
      c.fillRect(x, top + plotH, 1, 3);
      c.textAlign = f === 0 ? 'left' : f === 1 ? 'right' : 'center';
      c.fillText(String(Math.round(f * top_)), x, top + plotH + 4);
    }
    c.textAlign = 'right';
    c.textBaseline = 'middle';
    const ticks = log ? [1, 10, 100, 1000, 10000, 100000, 1000000].filter((n) => n <= max) : [0, max / 2, max];
    for (const n of ticks) {
      const y = top + plotH - height(n);
      c.fillRect(left - 3, y, 3, 1);
      c.fillText(n >= 10000 ? Math.round(n / 1000) + 'k' : String(Math.round(n)), left - 5, y);
    }
    h.dataset.scale = log ? 'log' : 'linear';
    h.dataset.max = String(max);
  }
  $('histogram-log').addEventListener('change', () => {
    if (!shown) return;
    const histogram = new Uint32Array(256);
    for (let i = 0; i < shown.eight.length; i++) histogram[shown.eight[i]]++;
    drawHistogram(histogram, shown.format);
  });

  function shownPerSecond() {
    const t = stats.drawTimes;
    const now = Date.now();
    let n = 0;
    for (let i = t.length - 1; i >= 0 && now - t[i] <= 1000; i--) n++;
    return n;
  }

  // --- Status and controls ----------------------------------------------------

  async function pollStatus() {
    for (;;) {
      try {
        const res = await api('/api/status');
        if (res.ok) showStatus(await res.json());
      } catch (e) {
        $('connection').textContent = 'viewer not reachable';
        $('connection').className = 'connection lost';
      }
      $('fps').textContent = String(shownPerSecond());
      await new Promise((r) => setTimeout(r, 500));
    }
  }

  function showStatus(s) {
    $('camera-fps').textContent = s.fps.toFixed(1);
    $('delivered').textContent = String(s.delivered);
    $('failed').textContent = String(s.failed);
    $('skipped').textContent = String(s.skipped);
    $('dropped').textContent = String(s.dropped);
    const connection = $('connection');
    if (s.connected) {
      // "waiting for trigger": the picture is the last frame triggered, not a live one.
      connection.textContent = s.state;
      connection.className = 'connection ' + (s.state === 'waiting for trigger' ? 'waiting' : 'ok');
    } else {
      connection.textContent = 'camera ' + (s.lost || 'unplugged') + ' (waiting for it)';
      connection.className = 'connection lost';
    }
    $('start').disabled = !s.connected || s.streaming;
    $('stop').disabled = !s.connected || !s.streaming;
    if (s.generation !== generation) loadState();
  }

  async function loadState() {
    try {
      const res = await api('/api/state');
      if (!res.ok) throw new Error('HTTP ' + res.status);
      state = await res.json();
    } catch (e) {
      showMessage('reading the camera state failed: ' + e.message, 'error');
      return;
    }
    generation = state.generation;
    const cam = state.camera || {};
    $('camera-name').textContent = [cam.name, cam.sensor].filter(Boolean).join(' · ') +
      (cam.serial ? ' (' + cam.serial + ')' : '');
    showStatus(state);
    // While the camera is gone its last controls stay in view, disabled.
    if (state.controls) renderControls(state.controls);
    const format = state.frame && KxcamFrame.parseFormat(state.frame.format);
    $('snapshot-kind').hidden = !(format && format.layout);
    for (const element of $('controls').elements) element.disabled = !state.connected;
  }

  // The range of one value: {min, max, step, unit} or, for several values,
  // keyed by field name.
  function rangeOf(control, field) {
    const r = control.range;
    if (!r) return null;
    if (r.min !== undefined) return r;
    return r[field] || null;
  }

  function rangeText(r, unit) {
    if (!r) return '';
    const u = r.unit || unit || '';
    return r.min + '…' + r.max + (u ? ' ' + u : '') + (r.step && r.step !== 1 ? ', step ' + r.step : '');
  }

  function numberInput(id, value, r) {
    const input = document.createElement('input');
    input.type = 'number';
    input.id = id;
    if (value !== null && value !== undefined) input.value = value;
    if (r) { input.min = r.min; input.max = r.max; input.step = r.step || 1; }
    return input;
  }

  let renderedControls = '';

  function renderControls(controls) {
    // Rebuilding the same controls would only throw away what is being typed.
    const text = JSON.stringify(controls);
    if (text === renderedControls) return;
    renderedControls = text;
    const form = $('controls');
    const focused = document.activeElement && form.contains(document.activeElement) ? document.activeElement.id : null;
    form.textContent = '';
    for (const control of controls) {
      const row = document.createElement('div');
      row.className = 'control' + (control.value === null ? ' unavailable' : '');
      row.id = 'control-' + control.name;
      const label = document.createElement('label');
      label.textContent = control.label;
      row.appendChild(label);
      const fields = document.createElement('div');
      fields.className = 'fields';
      row.appendChild(fields);
      const rangeLine = document.createElement('div');
      rangeLine.className = 'range';
      if (control.description) row.title = control.description;

      if (control.form === 'choice') {
        const select = document.createElement('select');
        select.id = 'input-' + control.name;
        const options = control.options || [];
        options.forEach((option, i) => {
          const o = document.createElement('option');
          o.value = option;
          o.textContent = control.labels ? option + ': ' + control.labels[i] : option;
          select.appendChild(o);
        });
        select.value = currentChoice(control);
        select.addEventListener('change', () => setControl(control, select.value));
        fields.appendChild(select);
        rangeLine.textContent = options.length + ' offered';
      } else if (control.form === 'switch') {
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.id = 'input-' + control.name;
        box.checked = Number(control.value) !== 0;
        box.addEventListener('change', () => setControl(control, box.checked ? '1' : '0'));
        fields.appendChild(box);
      } else {
        const names = control.values.split(',');
        const inputs = names.map((field) => {
          const value = names.length === 1 ? control.value : control.value && control.value[field];
          const input = numberInput('input-' + control.name + (names.length > 1 ? '-' + field : ''), value,
            rangeOf(control, names.length === 1 ? '' : field));
          input.title = field;
          input.setAttribute('aria-label', control.label + ' ' + field);
          if (names.length > 1) {
            const pair = document.createElement('label');
            pair.className = 'pair';
            const name = document.createElement('span');
            name.className = 'field';
            name.textContent = field;
            pair.append(name, input);
            fields.appendChild(pair);
          } else {
            fields.appendChild(input);
          }
          return input;
        });
        const apply = () => setControl(control, inputs.map((i) => i.value.trim()).join(','));
        if (inputs.length === 1) {
          inputs[0].addEventListener('change', apply);
        } else {
          const button = document.createElement('button');
          button.type = 'button';
          button.id = 'set-' + control.name;
          button.textContent = 'Set';
          button.addEventListener('click', apply);
          fields.appendChild(button);
        }
        rangeLine.textContent = names.length === 1
          ? rangeText(rangeOf(control, ''), control.unit)
          : names.map((f) => rangeOf(control, f) ? f + ' ' + rangeText(rangeOf(control, f), control.unit) : '')
            .filter(Boolean).join('; ');
      }
      // Every control says its unit (the layer's) and what it is.
      if (control.unit) {
        const unit = document.createElement('span');
        unit.className = 'unit';
        unit.textContent = control.unit;
        const set = fields.querySelector('button');
        fields.insertBefore(unit, set);
      }
      row.appendChild(rangeLine);
      if (control.description) {
        const description = document.createElement('div');
        description.className = 'description';
        description.textContent = control.description;
        row.appendChild(description);
      }
      form.appendChild(row);
    }
    if (focused && $(focused)) $(focused).focus();
    const mode = controls.find((c) => c.name === 'snap-mode');
    $('trigger').disabled = !(mode && currentChoice(mode) === 'software');
  }

  // The option the camera's current value is.
  function currentChoice(control) {
    const v = control.value;
    if (v === null || v === undefined) return '';
    if (typeof v !== 'object') return String(v);
    if (control.name === 'snap-mode') return v.trigger || String(v.index);
    if (control.name === 'resolution') return v.index === null ? '' : String(v.index);
    return String(v);
  }

  function setControl(control, value) {
    return post('set ' + control.name + ' ' + value, '/api/set', { name: control.name, value });
  }

  function control(name) {
    return state && (state.controls || []).find((c) => c.name === name);
  }

  // --- Window by dragging ----------------------------------------------------

  let drag = null;

  function framePoint(event) {
    const box = canvas.getBoundingClientRect();
    return {
      x: Math.max(0, Math.min(canvas.width, ((event.clientX - box.left) / box.width) * canvas.width)),
      y: Math.max(0, Math.min(canvas.height, ((event.clientY - box.top) / box.height) * canvas.height)),
    };
  }

  function snap(value, step, min, max) {
    const s = step || 1;
    return Math.max(min, Math.min(max, Math.round(value / s) * s));
  }

  let pan = null;

  canvas.addEventListener('mousedown', (event) => {
    event.preventDefault();
    if (zoom !== 'fit') {
      const viewport = $('viewport');
      pan = { x: event.clientX, y: event.clientY, left: viewport.scrollLeft, top: viewport.scrollTop };
      viewport.classList.add('panning');
      return;
    }
    drag = { from: framePoint(event), to: framePoint(event) };
  });
  window.addEventListener('mousemove', (event) => {
    if (pan) {
      const viewport = $('viewport');
      viewport.scrollLeft = pan.left - (event.clientX - pan.x);
      viewport.scrollTop = pan.top - (event.clientY - pan.y);
      return;
    }
    if (!drag) return;
    drag.to = framePoint(event);
    overlayContext.clearRect(0, 0, overlay.width, overlay.height);
    overlayContext.strokeStyle = '#4fa3ff';
    overlayContext.lineWidth = Math.max(1, canvas.width / 400);
    overlayContext.strokeRect(Math.min(drag.from.x, drag.to.x), Math.min(drag.from.y, drag.to.y),
      Math.abs(drag.to.x - drag.from.x), Math.abs(drag.to.y - drag.from.y));
  });
  window.addEventListener('mouseup', () => {
    if (pan) {
      pan = null;
      $('viewport').classList.remove('panning');
      return;
    }
    if (!drag) return;
    const d = drag;
    drag = null;
    overlayContext.clearRect(0, 0, overlay.width, overlay.height);
    const window_ = control('window');
    if (!window_ || !window_.value) return;
    // The picture shows the current window: the drag is relative to it.
    const rx = rangeOf(window_, 'x') || {}, ry = rangeOf(window_, 'y') || {};
    const rw = rangeOf(window_, 'width') || {}, rh = rangeOf(window_, 'height') || {};
    const w = snap(Math.abs(d.to.x - d.from.x), rw.step, rw.min || 1, rw.max || Infinity);
    const h = snap(Math.abs(d.to.y - d.from.y), rh.step, rh.min || 1, rh.max || Infinity);
    if (Math.abs(d.to.x - d.from.x) < 4 || Math.abs(d.to.y - d.from.y) < 4) return;  // a click, not a drag
    const x = snap(window_.value.x + Math.min(d.from.x, d.to.x), rx.step, 0, rx.max === undefined ? Infinity : rx.max);
    const y = snap(window_.value.y + Math.min(d.from.y, d.to.y), ry.step, 0, ry.max === undefined ? Infinity : ry.max);
    setControl(window_, [x, y, w, h].join(','));
  });

  // --- Buttons, camera selector ---------------------------------------------------

  $('start').addEventListener('click', () => post('start', '/api/start'));
  $('stop').addEventListener('click', () => post('stop', '/api/stop'));
  $('trigger').addEventListener('click', () => post('software trigger', '/api/trigger'));
  $('full-window').addEventListener('click', () => {
    const w = control('window');
    const rw = w && rangeOf(w, 'width'), rh = w && rangeOf(w, 'height');
    if (rw && rh) setControl(w, ['0', '0', rw.max, rh.max].join(','));
  });
  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // The frame shown at its own depth: grey, 8 bits for 8-bit formats and
  // 16 for deeper ones (the values shifted to the top, their depth in sBIT);
  // a Bayer frame as its raw mosaic or demosaiced to RGB, as chosen.
  async function snapshotPng() {
    const { frame, values, eight, format } = shown;
    const pixels = frame.width * frame.height;
    const depth = format.bits > 8 ? 16 : 8;
    const shift = depth - format.bits;
    let channels = 1, samples;
    if (format.layout && $('snapshot-kind').value === 'demosaic') {
      channels = 3;
      const rgba = depth === 8 ? new Uint8ClampedArray(pixels * 4) : new Uint16Array(pixels * 4);
      KxcamFrame.demosaic(depth === 8 ? eight : values, frame.width, frame.height, format.layout, rgba);
      samples = new Uint16Array(pixels * 3);
      for (let i = 0, o = 0; i < pixels; i++) {
        for (let c = 0; c < 3; c++) samples[o++] = rgba[4 * i + c] << shift;
      }
    } else {
      samples = new Uint16Array(pixels);
      for (let i = 0; i < pixels; i++) samples[i] = values[i] << shift;
    }
    return KxcamPng.encodePng({ width: frame.width, height: frame.height, channels, depth,
      significantBits: format.bits, samples });
  }

  $('snapshot').addEventListener('click', async () => {
    if (!shown) return showMessage('snapshot: no frame yet', 'error');
    try {
      const sequence = shown.frame.sequence;
      download(await snapshotPng(), 'kxcam-frame-' + sequence + '.png');
    } catch (e) {
      showMessage('snapshot failed: ' + e.message, 'error');
    }
  });

  // --- Settings files, through the camera layer --------------------------------

  $('settings-save').addEventListener('click', async () => {
    try {
      const res = await api('/api/settings');
      const text = await res.text();
      if (!res.ok) {
        const answer = JSON.parse(text);
        return showMessage(answer.refused ? refusalText('save settings', answer.refused) : 'save settings failed: HTTP ' + res.status, 'error');
      }
      download(new Blob([text], { type: 'application/json' }), 'kxcam-settings.json');
      showMessage('save settings: done', 'info');
    } catch (e) {
      showMessage('save settings failed: ' + e.message, 'error');
    }
  });
  $('settings-load').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    let settings;
    try {
      settings = JSON.parse(await file.text());
    } catch (e) {
      return showMessage('load settings ' + file.name + ': not a settings file (' + e.message + ')', 'error');
    }
    renderedControls = '';
    await post('load settings ' + file.name, '/api/settings', settings);
  });

  async function loadCameras() {
    try {
      const res = await api('/api/cameras');
      const list = await res.json();
      const select = $('camera-select');
      select.textContent = '';
      for (const cam of list) {
        const o = document.createElement('option');
        o.value = cam.position;
        o.textContent = cam.position + ': type ' + cam.type + (cam.serial ? ' ' + cam.serial : '') +
          (cam.busy ? ' (in use)' : '');
        o.selected = cam.shown;
        select.appendChild(o);
      }
    } catch (e) {
      showMessage('listing cameras failed: ' + e.message, 'error');
    }
  }
  $('camera-select').addEventListener('change', async (event) => {
    await post('camera ' + event.target.value, '/api/camera', { position: Number(event.target.value) });
    loadCameras();
  });

  $('controls').addEventListener('submit', (event) => event.preventDefault());
  $('snapshot-kind').hidden = true;

  loadState();
  loadCameras();
  pollStatus();
  frameLoop();
})();
