// The call history under the node table: the last callers and a bar chart of
// the calls of the last 14 days, drawn here as SVG from /api/history and
// /api/daily. Shown only when the exporter keeps a history. Texts go in
// through textContent only.
'use strict';

(function () {
  const section = document.getElementById('history');
  const body = document.getElementById('callers-body');
  const chart = document.getElementById('daily-chart');
  const SVG = chart.namespaceURI;  // the parser gave it the SVG namespace
  const REFRESH_MS = 30000;

  function two(n) { return (n < 10 ? '0' : '') + n; }

  function when(text) {
    const t = new Date(text);
    if (Number.isNaN(t.getTime())) return '';
    return t.getFullYear() + '-' + two(t.getMonth() + 1) + '-' + two(t.getDate()) + ' ' +
      two(t.getHours()) + ':' + two(t.getMinutes());
  }

  function length(call) {
    const s = Math.max(0, Number(call.duration_seconds) || 0);
    const text = s < 60 ? s + ' s' : s < 3600 ? Math.floor(s / 60) + ' min' :
      Math.floor(s / 3600) + ' h ' + Math.floor((s % 3600) / 60) + ' min';
    return call.end === null ? text + ', on now' : text;
  }

  function cell(tr, text) {
    const td = document.createElement('td');
    td.textContent = text;
    tr.appendChild(td);
  }

  function showCallers(calls) {
    const rows = calls.map((call) => {
      const tr = document.createElement('tr');
      cell(tr, when(call.start));
      cell(tr, String(call.node));
      cell(tr, String(call.name || ''));
      cell(tr, String(call.city || ''));
      cell(tr, length(call));
      cell(tr, String(call.last_operation || ''));
      return tr;
    });
    body.replaceChildren(...rows);
  }

  function svg(name, attributes, text) {
    const element = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
    if (text !== undefined) element.textContent = text;
    return element;
  }

  function showChart(days) {
    const width = 700, height = 180, top = 18, bottom = 22;
    const most = Math.max(1, ...days.map((d) => Number(d.calls) || 0));
    const step = width / Math.max(1, days.length);
    const parts = [svg('line', { class: 'axis', x1: 0, x2: width, y1: height - bottom,
                                 y2: height - bottom })];
    days.forEach((day, i) => {
      const calls = Number(day.calls) || 0;
      const h = Math.round((height - top - bottom) * calls / most);
      const x = Math.round(i * step + step * 0.15);
      const bar = svg('rect', { class: 'bar', x, y: height - bottom - h,
                                width: Math.round(step * 0.7), height: h,
                                'data-date': String(day.date), 'data-calls': calls });
      bar.appendChild(svg('title', {}, day.date + ': ' + calls + ' calls, ' +
                          (Number(day.callers) || 0) + ' callers, ' +
                          (Number(day.minutes_on) || 0) + ' min, ' +
                          (Number(day.pages) || 0) + ' pages'));
      parts.push(bar);
      parts.push(svg('text', { class: 'count', x: x + step * 0.35, y: height - bottom - h - 4,
                               'text-anchor': 'middle' }, String(calls)));
      parts.push(svg('text', { class: 'label', x: x + step * 0.35, y: height - 6,
                               'text-anchor': 'middle' }, String(day.date).slice(8)));
    });
    chart.replaceChildren(...parts);
  }

  async function load() {
    try {
      const [history, daily] = await Promise.all([
        fetch('api/history?limit=20', { cache: 'no-store' }),
        fetch('api/daily?days=14', { cache: 'no-store' })]);
      if (history.status === 404) {  // no --history: nothing to show
        section.hidden = true;
        return;
      }
      if (!history.ok || !daily.ok) return;
      const calls = (await history.json()).calls;
      const days = (await daily.json()).days;
      if (Array.isArray(calls)) showCallers(calls);
      if (Array.isArray(days)) showChart(days);
      section.hidden = false;
      section.dataset.loaded = 'true';
    } catch (e) {
      // The exporter is out of reach: the stream's state says so; try later.
    }
  }

  load();
  setInterval(load, REFRESH_MS);
  // A call just ended: read the history again, once for a burst of them.
  let soon = null;
  document.addEventListener('korvane:call-ended', () => {
    if (soon === null) soon = setTimeout(() => { soon = null; load(); }, 1500);
  });
})();
