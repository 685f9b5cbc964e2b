// viewer.js - the viewer page: pulls frames as fast as it can draw them, shows counters and the
// camera's controls, and reports every refusal with the driver's status.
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
      fitCanvas();
    }
    const histogram = KxcamFrame.decodeFrame(bytes, frame.width, frame.height, frame.format, imageData.data);
    context.putImageData(imageData, 0, 0);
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
    drawHistogram(histogram);
  }

  // Shows the frame as large as the space allows, keeping its shape; the
  // overlay for dragging lies exactly over it.
  function fitCanvas() {
    const space = canvas.parentElement.parentElement.clientWidth;
    const scale = Math.min(space / canvas.width, (window.innerHeight * 0.75) / canvas.height);
    const w = Math.floor(canvas.width * scale) + 'px', h = Math.floor(canvas.height * scale) + 'px';
    canvas.style.width = overlay.style.width = w;
    canvas.style.height = overlay.style.height = h;
  }
  window.addEventListener('resize', fitCanvas);

  function drawHistogram(histogram) {
    const h = $('histogram');
    const c = h.getContext('2d');
    let max = 1;
    for (let i = 0; i < 256; i++) if (histogram[i] > max) max = histogram[i];
    c.fillStyle = '#111';
    c.fillRect(0, 0, h.width, h.height);
    c.fillStyle = '#4fa3ff';
    for (let i = 0; i < 256; i++) {
      const bar = Math.round((histogram[i] / max) * h.height);
      c.fillRect(i, h.height - bar, 1, bar);
    }
  }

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
    $('dropped').textContent = String(s.dropped);
    const connection = $('connection');
    if (s.connected) {
      connection.textContent = s.streaming ? 'streaming' : 'stopped';
      connection.className = 'connection ok';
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
        if (control.unit) {
          const unit = document.createElement('span');
          unit.className = 'unit';
          unit.textContent = control.unit;
          fields.appendChild(unit);
        }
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
      row.appendChild(rangeLine);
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

  canvas.addEventListener('mousedown', (event) => {
    drag = { from: framePoint(event), to: framePoint(event) };
    event.preventDefault();
  });
  window.addEventListener('mousemove', (event) => {
    if (!drag) return;
    drag.to = framePoint(event);
    overlayContext.clearRect(0, 0, overlay.width, overlay.height);
    overlayContext.strokeStyle = '#4fa3ff';
    overlayContext.lineWidth = Math.max(1, canvas.width / 400);
    overlayContext.strokeRect(Math.min(drag.from.x, drag.to.x), Math.min(drag.from.y, drag.to.y),
      Math.abs(drag.to.x - drag.from.x), Math.abs(drag.to.y - drag.from.y));
  });
  window.addEventListener('mouseup', () => {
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
  $('snapshot').addEventListener('click', () => {
    const sequence = canvas.dataset.sequence;
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'kxcam-frame-' + sequence + '.png';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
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

  loadState();
  loadCameras();
  pollStatus();
  frameLoop();
})();
