// Korvane/2 node page: fills the table from the exporter's event stream and
// keeps it current. Text from the usernet file is hostile input: it goes into
// the page only through textContent, never as HTML.
'use strict';

(function () {
  const TITLE = 'Korvane/2';
  // Filled in from the display class table when the page is built in.
  const CLASSES = @DISPLAY_CLASSES@;
  const COLUMNS = [
    // [field shown, label on a phone, cell class]
    ['status_text', 'Status', 'status'],
    ['name', 'Name', 'name'],
    ['city', 'City', 'city'],
    ['operation', 'Operation', 'operation'],
    ['message', 'Message', 'message'],
    ['mail', 'Mail', 'mail'],
    ['age', 'Updated', 'age'],
  ];

  const body = document.getElementById('nodes-body');
  const state = document.getElementById('stream-state');
  const paging = document.getElementById('paging');
  const noNodes = document.getElementById('no-nodes');
  const rows = new Map();  // node number -> { tr, cells, data, receivedAt }
  const pagingNodes = new Set();
  let source = null;
  let retryDelay = 1000;
  let retryTimer = null;
  // While the stream is down or the exporter cannot read the file, every row
  // shows its last state, as not current.
  let stale = true;

  function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }

  function classOf(data) {
    return CLASSES.includes(data.class) ? data.class : 'unknown';
  }

  function ageText(seconds) {
    if (seconds < 60) return seconds + ' s ago';
    if (seconds < 3600) return Math.floor(seconds / 60) + ' min ago';
    const hours = Math.floor(seconds / 3600);
    return hours + ' h ' + Math.floor((seconds % 3600) / 60) + ' min ago';
  }

  // A record no node has written yet: time 0 and every text empty.
  function neverWritten(data) {
    return data.last_update === 0 && !data.name && !data.city && !data.operation &&
      !data.message;
  }

  function updatedText(row) {
    if (neverWritten(row.data)) return 'never';
    const time = row.data.last_update_text || '';
    if (typeof row.data.age_seconds !== 'number') return time;
    const age = row.data.age_seconds + Math.floor((Date.now() - row.receivedAt) / 1000);
    return time + ' (' + ageText(Math.max(0, age)) + ')';
  }

  function cellText(row, field) {
    if (field === 'mail') return row.data.mail_waiting ? 'waiting' : '';
    if (field === 'age') return updatedText(row);
    const value = row.data[field];
    return typeof value === 'string' ? value : '';
  }

  function makeRow(k) {
    const tr = document.createElement('tr');
    tr.setAttribute('role', 'row');
    const head = document.createElement('th');
    head.setAttribute('scope', 'row');
    head.setAttribute('role', 'rowheader');
    head.textContent = 'Node ' + k;
    tr.appendChild(head);
    const cells = {};
    for (const [field, label, cls] of COLUMNS) {
      const td = document.createElement('td');
      td.setAttribute('role', 'cell');
      td.setAttribute('data-label', label);
      td.className = cls;
      tr.appendChild(td);
      cells[field] = td;
    }
    tr.id = 'node-' + k;
    return { tr, cells, data: {}, receivedAt: 0 };
  }

  function insertInOrder(k, tr) {
    // A snapshot comes in node order: most rows go at the end.
    const last = body.lastElementChild;
    if (last === null || Number(last.id.slice(5)) < k) {
      body.appendChild(tr);
      return;
    }
    for (const child of body.children) {
      if (Number(child.id.slice(5)) > k) {
        body.insertBefore(tr, child);
        return;
      }
    }
    body.appendChild(tr);
  }

  // How many seconds older than its arrival the next snapshot's ages are: the
  // exporter shares one snapshot among the clients that join while it is
  // still being sent, and says so before it.
  let snapshotAge = 0;

  function apply(data, fromSnapshot) {
    const k = Number(data.node);
    if (!Number.isInteger(k) || k < 1) return;
    let row = rows.get(k);
    if (!row) {
      row = makeRow(k);
      rows.set(k, row);
      insertInOrder(k, row.tr);
    }
    const before = row.data;
    row.data = data;
    row.receivedAt = Date.now() - (fromSnapshot ? snapshotAge * 1000 : 0);
    if (classOf(data) === 'needs_sysop') {
      // A page that begins while the page is open, not one found going.
      if (!pagingNodes.has(k) && !fromSnapshot) {
        document.dispatchEvent(new CustomEvent('korvane:page', { detail: data }));
      }
      pagingNodes.add(k);
    } else {
      pagingNodes.delete(k);
    }
    if (before.name && before.name !== data.name) {
      document.dispatchEvent(new CustomEvent('korvane:call-ended', { detail: k }));
    }
    paint(row);
    for (const [field] of COLUMNS) setText(row.cells[field], cellText(row, field));
  }

  function paint(row) {
    const cls = stale ? 'not_current' : classOf(row.data);
    const want = row.tr.classList.contains('selected') ? cls + ' selected' : cls;
    if (row.tr.className !== want) row.tr.className = want;
  }

  function setStale(value) {
    if (stale === value) return;
    stale = value;
    for (const row of rows.values()) paint(row);
  }

  function remove(k) {
    const row = rows.get(k);
    if (!row) return;
    row.tr.remove();
    rows.delete(k);
    pagingNodes.delete(k);
  }

  function showPaging() {
    const nodes = Array.from(pagingNodes).sort((a, b) => a - b);
    const title = nodes.length > 0 ? '(' + nodes.length + ') ' + TITLE : TITLE;
    if (document.title !== title) document.title = title;
    paging.hidden = nodes.length === 0;
    const text = nodes.length === 0 ? '' :
      (nodes.length === 1 ? 'Node ' : 'Nodes ') + nodes.join(', ') + ' paging the sysop';
    if (paging.textContent !== text) {
      // Each paging node's number links to its row.
      const parts = [];
      nodes.forEach((k, i) => {
        if (i > 0) parts.push(', ');
        const link = document.createElement('a');
        link.href = '#node-' + k;
        link.textContent = String(k);
        link.addEventListener('click', (event) => {
          event.preventDefault();
          select(k);
        });
        parts.push(link);
      });
      if (nodes.length > 0) {
        parts.unshift(nodes.length === 1 ? 'Node ' : 'Nodes ');
        parts.push(' paging the sysop');
      }
      paging.replaceChildren(...parts);
    }
    noNodes.hidden = rows.size > 0;
  }

  // Marks node k's row as the one chosen and brings it into view.
  function select(k) {
    const row = rows.get(k);
    if (!row) return;
    for (const other of body.querySelectorAll('tr.selected')) {
      other.classList.remove('selected');
      other.removeAttribute('aria-selected');
    }
    row.tr.classList.add('selected');
    row.tr.setAttribute('aria-selected', 'true');
    row.tr.tabIndex = -1;
    row.tr.scrollIntoView({ block: 'center' });
    row.tr.focus({ preventScroll: true });
  }

  function showState(kind, text) {
    state.className = 'stream-state ' + kind;
    setText(state, text);
    setStale(kind !== 'live');
  }

  function parse(event) {
    try {
      return JSON.parse(event.data);
    } catch (e) {
      return null;
    }
  }

  function onSnapshotAge(event) {
    const age = parse(event);
    snapshotAge = age && Number.isInteger(age.seconds) && age.seconds > 0 ? age.seconds : 0;
  }

  function onSnapshot(event) {
    const nodes = parse(event);
    if (!Array.isArray(nodes)) return;
    const seen = new Set();
    for (const data of nodes) {
      apply(data, true);
      seen.add(Number(data.node));
    }
    snapshotAge = 0;
    for (const k of Array.from(rows.keys())) {
      if (!seen.has(k)) remove(k);
    }
    showPaging();
    retryDelay = 1000;
    showState('live', 'Live');
  }

  function onChange(event) {
    const data = parse(event);
    if (data && typeof data === 'object') apply(data, false);
    showPaging();
  }

  function onRemoved(event) {
    const nodes = parse(event);
    if (Array.isArray(nodes)) nodes.forEach((k) => remove(Number(k)));
    showPaging();
  }

  function onProblem(event) {
    const problem = parse(event);
    const message = problem && typeof problem.message === 'string' ? problem.message : '';
    if (message) showState('broken', 'The exporter cannot read the usernet file: ' + message);
    else showState('live', 'Live');
  }

  function connect() {
    retryTimer = null;
    source = new EventSource('events');
    source.addEventListener('snapshot_age', onSnapshotAge);
    source.addEventListener('snapshot', onSnapshot);
    source.addEventListener('message', onChange);
    source.addEventListener('removed', onRemoved);
    source.addEventListener('problem', onProblem);
    source.addEventListener('error', () => {
      showState('broken', 'Lost the connection to the exporter; reconnecting…');
      if (source.readyState === EventSource.CLOSED && retryTimer === null) {
        // The browser gives up after a refused answer; keep trying, slower each time.
        source = null;
        retryTimer = setTimeout(connect, retryDelay);
        retryDelay = Math.min(retryDelay * 2, 30000);
      }
    });
  }

  document.addEventListener('korvane:select', (event) => select(Number(event.detail)));
  fetch('api/host', { cache: 'no-store' })
    .then((reply) => (reply.ok ? reply.json() : null))
    .then((about) => {
      if (about && typeof about.host === 'string') {
        document.getElementById('host').textContent = 'on ' + about.host;
      }
    })
    .catch(() => {});

  setInterval(() => {
    for (const row of rows.values()) setText(row.cells.age, updatedText(row));
  }, 1000);
  connect();
})();
