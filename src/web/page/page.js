// Korvane/2 node page: fills the table from the exporter's event stream and
// keeps it current; counts the nodes of each class, and shows only those
// chosen (a class, the ones that need the sysop, a search) in the order
// chosen. Text from the usernet file is hostile input: it goes into the page
// only through textContent, never as HTML.
'use strict';

(function () {
  const TITLE = 'Korvane/2';
  // Filled in from the display class table when the page is built in.
  const CLASSES = @DISPLAY_CLASSES@;
  // The nodes that need the sysop: paging, waiting for a drop, probably hung.
  const NEEDS_ME = ['needs_sysop', 'action_pending', 'probably_hung'];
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
  const drops = document.getElementById('drops');
  const noNodes = document.getElementById('no-nodes');
  const noMatch = document.getElementById('no-match');
  const needsMe = document.getElementById('needs-me');
  const needsMeCount = document.getElementById('needs-me-count');
  const search = document.getElementById('search');
  const sortBy = document.getElementById('sort-by');
  const sortReverse = document.getElementById('sort-reverse');
  const rows = new Map();  // node number -> { tr, cells, data, receivedAt, cls, text }
  const pagingNodes = new Set();
  const dropNodes = new Set();
  const counts = new Map(CLASSES.map((c) => [c, 0]));  // rows by their class
  const countButtons = new Map();  // class -> { button, number }
  // What is shown: one class or all, only what needs the sysop, a search.
  const filter = { cls: null, needsMe: false, search: '' };
  const sort = { key: 'node', reverse: false };
  let sortTimer = null;
  let hiddenRows = 0;  // rows the filter hides, kept as they change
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
    return { tr, cells, data: {}, receivedAt: 0, cls: null, text: '' };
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
    const cls = classOf(data);
    if (cls === 'needs_sysop') {
      // A page that begins while the page is open, not one found going.
      if (!pagingNodes.has(k) && !fromSnapshot) {
        document.dispatchEvent(new CustomEvent('korvane:page', { detail: data }));
      }
      pagingNodes.add(k);
    } else {
      pagingNodes.delete(k);
    }
    if (cls === 'action_pending') dropNodes.add(k);
    else dropNodes.delete(k);
    if (before.name && before.name !== data.name) {
      document.dispatchEvent(new CustomEvent('korvane:call-ended', { detail: k }));
    }
    count(row, cls);
    row.text = ['node ' + k, data.status_text, data.name, data.city, data.operation,
      data.message].filter((t) => typeof t === 'string').join('\n').toLowerCase();
    paint(row);
    for (const [field] of COLUMNS) setText(row.cells[field], cellText(row, field));
    showOrHide(row);
    if (sort.key !== 'node' || sort.reverse) sortSoon();
  }

  // Moves the row's count from its last class to cls (null: the row is gone).
  function count(row, cls) {
    if (row.cls !== null) counts.set(row.cls, counts.get(row.cls) - 1);
    if (cls !== null) counts.set(cls, counts.get(cls) + 1);
    row.cls = cls;
  }

  function wanted(row) {
    if (filter.cls !== null && row.cls !== filter.cls) return false;
    if (filter.needsMe && !NEEDS_ME.includes(row.cls)) return false;
    return filter.search === '' || row.text.includes(filter.search);
  }

  function showOrHide(row) {
    const hide = !wanted(row);
    if (row.tr.hidden === hide) return;
    row.tr.hidden = hide;
    hiddenRows += hide ? 1 : -1;
  }

  function showCounts() {
    let needing = 0;
    for (const [cls, entry] of countButtons) {
      const n = counts.get(cls);
      setText(entry.number, String(n));
      if (NEEDS_ME.includes(cls)) needing += n;
      const pressed = filter.cls === cls ? 'true' : 'false';
      if (entry.button.getAttribute('aria-pressed') !== pressed) {
        entry.button.setAttribute('aria-pressed', pressed);
      }
    }
    setText(needsMeCount, String(needing));
    noMatch.hidden = rows.size === 0 || hiddenRows < rows.size;
  }

  function refilter() {
    for (const row of rows.values()) showOrHide(row);
    showCounts();
  }

  // The value a row is put in order by, for the column key.
  function sortValue(row, key) {
    const data = row.data;
    if (key === 'node') return Number(data.node);
    if (key === 'mail') return data.mail_waiting ? 0 : 1;  // waiting first
    if (key === 'age') {
      // The time of the last update, latest first; a record never written last.
      if (neverWritten(data) || typeof data.age_seconds !== 'number') return Infinity;
      return data.age_seconds * 1000 - row.receivedAt;
    }
    const value = data[key];
    return typeof value === 'string' ? value.toLowerCase() : '';
  }

  function compareRows(a, b) {
    const x = sortValue(a, sort.key);
    const y = sortValue(b, sort.key);
    // An empty text or a time never written goes last either way round.
    const xNone = x === '' || x === Infinity;
    const yNone = y === '' || y === Infinity;
    if (xNone !== yNone) return xNone ? 1 : -1;
    let order = x === y ? 0 : (x < y ? -1 : 1);
    if (sort.reverse) order = -order;
    return order !== 0 ? order : Number(a.data.node) - Number(b.data.node);
  }

  function sortNow() {
    if (sortTimer !== null) {
      clearTimeout(sortTimer);
      sortTimer = null;
    }
    const ordered = Array.from(rows.values()).sort(compareRows);
    // Only rows out of place move: a sorted table that changed little stays put.
    let at = body.firstElementChild;
    for (const row of ordered) {
      if (row.tr === at) at = at.nextElementSibling;
      else body.insertBefore(row.tr, at);
    }
    for (const th of document.querySelectorAll('#nodes-head th')) {
      const order = th.dataset.sort !== sort.key ? 'none' :
        (sort.reverse ? 'descending' : 'ascending');
      if (th.getAttribute('aria-sort') !== order) th.setAttribute('aria-sort', order);
    }
    if (sortBy.value !== sort.key) sortBy.value = sort.key;
    sortReverse.setAttribute('aria-pressed', sort.reverse ? 'true' : 'false');
  }

  // Changes come in bursts: the order is mended once after them.
  function sortSoon() {
    if (sortTimer === null) sortTimer = setTimeout(sortNow, 250);
  }

  function setSort(key, reverse) {
    sort.key = key;
    sort.reverse = reverse;
    sortNow();
  }

  function clearFilters() {
    filter.cls = null;
    filter.needsMe = false;
    filter.search = '';
    needsMe.checked = false;
    search.value = '';
    refilter();
  }

  // One button per class, in the legend's order, with its short name there.
  function makeCountButtons() {
    const bar = document.getElementById('class-counts');
    for (const item of document.querySelectorAll('.legend li')) {
      const cls = item.className;
      if (!CLASSES.includes(cls)) continue;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'class-count ' + cls;
      button.dataset.class = cls;
      button.title = item.textContent;
      button.setAttribute('aria-pressed', 'false');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.setAttribute('aria-hidden', 'true');
      const number = document.createElement('span');
      number.className = 'number';
      number.textContent = '0';
      const label = document.createElement('span');
      label.className = 'label';
      label.textContent = item.dataset.short || cls;
      button.append(swatch, number, label);
      button.addEventListener('click', () => {
        filter.cls = filter.cls === cls ? null : cls;
        refilter();
      });
      bar.appendChild(button);
      countButtons.set(cls, { button, number });
    }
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
    // The counts are of the last known states then.
    document.getElementById('class-counts').classList.toggle('stale', value);
  }

  function remove(k) {
    const row = rows.get(k);
    if (!row) return;
    row.tr.remove();
    rows.delete(k);
    if (row.tr.hidden) hiddenRows--;
    count(row, null);
    pagingNodes.delete(k);
    dropNodes.delete(k);
  }

  // A banner of the nodes in set, each number a link to its row.
  function showBanner(banner, set, what) {
    const nodes = Array.from(set).sort((a, b) => a - b);
    banner.hidden = nodes.length === 0;
    const text = nodes.length === 0 ? '' :
      (nodes.length === 1 ? 'Node ' : 'Nodes ') + nodes.join(', ') + what;
    if (banner.textContent === text) return;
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
      parts.push(what);
    }
    banner.replaceChildren(...parts);
  }

  function showPaging() {
    const title = pagingNodes.size > 0 ? '(' + pagingNodes.size + ') ' + TITLE : TITLE;
    if (document.title !== title) document.title = title;
    showBanner(paging, pagingNodes, ' paging the sysop');
    showBanner(drops, dropNodes, ' waiting for a drop to DOS');
    noNodes.hidden = rows.size > 0;
    showCounts();
  }

  // Marks node k's row as the one chosen and brings it into view.
  function select(k) {
    const row = rows.get(k);
    if (!row) return;
    if (row.tr.hidden) clearFilters();  // a node asked for is always shown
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

  makeCountButtons();
  needsMe.addEventListener('change', () => {
    filter.needsMe = needsMe.checked;
    refilter();
  });
  search.addEventListener('input', () => {
    filter.search = search.value.trim().toLowerCase();
    refilter();
  });
  sortBy.addEventListener('change', () => setSort(sortBy.value, false));
  sortReverse.addEventListener('click', () => setSort(sort.key, !sort.reverse));
  for (const th of document.querySelectorAll('#nodes-head th')) {
    th.querySelector('button').addEventListener('click', () => {
      setSort(th.dataset.sort, th.dataset.sort === sort.key ? !sort.reverse : false);
    });
  }
  sortNow();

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
