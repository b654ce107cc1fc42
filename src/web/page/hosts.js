// The hub page: one row per host, in the host list's order (hosts that need
// the sysop first, then by name), each row in the look of the worst class on
// its host. The hub sends the whole board on /events?hosts whenever it
// changes; ages tick here between boards. Every text is set as text.
'use strict';

(function () {
  const body = document.getElementById('hosts-body');
  const state = document.getElementById('stream-state');
  const banner = document.getElementById('paging');
  let board = null;
  let clockSkew = 0; // the hub's clock minus ours, in seconds
  let paging = new Set(); // "host/node" of every node paging in the last board
  let first = true;
  let source = null;
  let retryTimer = null;
  let retryDelay = 1000;

  function showState(kind, text) {
    state.className = 'stream-state ' + kind;
    state.textContent = text;
  }

  function hubNow() {
    return Date.now() / 1000 + clockSkew;
  }

  function clock(epoch) {
    const d = new Date(epoch * 1000);
    return [d.getHours(), d.getMinutes(), d.getSeconds()]
      .map((n) => String(n).padStart(2, '0'))
      .join(':');
  }

  function age(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    if (s < 60) return s + ' s';
    if (s < 3600) return Math.floor(s / 60) + ' min';
    if (s < 86400) return Math.floor(s / 3600) + ' h ' + Math.floor((s % 3600) / 60) + ' min';
    return Math.floor(s / 86400) + ' d';
  }

  function stateText(host) {
    if (!host.live) {
      const why = typeof host.down_why === 'string' && host.down_why ? ': ' + host.down_why : '';
      return 'down since ' + clock(host.down_since || 0) + why;
    }
    if (host.readable === false) {
      return 'live; the file is unreadable' + (host.problem ? ': ' + host.problem : '');
    }
    return host.nodes === undefined ? 'live; no summary yet' : 'live';
  }

  function count(host, key) {
    return typeof host[key] === 'number' ? String(host[key]) : '–';
  }

  function hostCell(host) {
    const th = document.createElement('th');
    th.scope = 'row';
    // Only the host's own address: its page asks for its own login.
    if (typeof host.link === 'string' && /^https?:\/\//.test(host.link)) {
      const a = document.createElement('a');
      a.href = host.link;
      a.textContent = host.name;
      a.title = 'This host\u2019s own page';
      th.append(a);
    } else {
      th.textContent = host.name;
    }
    return th;
  }

  // Labels for a phone's cards, from the table's own header.
  const labels = Array.from(document.querySelectorAll('#hosts thead th')).map((th) => th.textContent);

  function cell(text, column, className) {
    const td = document.createElement('td');
    td.textContent = text;
    td.setAttribute('data-label', labels[column]);
    if (className) td.className = className;
    return td;
  }

  function render() {
    if (!board) return;
    const rows = board.hosts.map((host) => {
      const tr = document.createElement('tr');
      tr.id = 'host-' + host.name;
      tr.className = host.look;
      tr.dataset.state = host.live ? 'live' : 'down';
      tr.append(
        hostCell(host),
        cell(stateText(host), 1, 'status'),
        cell(count(host, 'nodes'), 2),
        cell(count(host, 'callers'), 3),
        cell(count(host, 'paging'), 4),
        cell(count(host, 'drop_pending'), 5),
        cell(count(host, 'probably_hung'), 6),
        cell(typeof host.summary_at === 'number' ? age(hubNow() - host.summary_at) : '–', 7, 'age'),
      );
      return tr;
    });
    body.replaceChildren(...rows);
  }

  function showPaging() {
    const parts = [];
    for (const host of board.hosts) {
      if (!host.live || !Array.isArray(host.paging_nodes)) continue;
      for (const node of host.paging_nodes) {
        parts.push(host.name + ' node ' + node.node + (node.name ? ' (' + node.name + ')' : ''));
      }
    }
    banner.hidden = parts.length === 0;
    banner.textContent = parts.length ? 'Paging the sysop: ' + parts.join(', ') : '';
    document.title = (board.pages > 0 ? '(' + board.pages + ') ' : '') + 'Korvane/2 hosts';
  }

  // A node that starts paging sounds the tone (alerts.js); nodes already
  // paging when the page opens do not.
  function announce() {
    const now = new Set();
    for (const host of board.hosts) {
      if (!host.live) {
        // A host out of reach keeps its pages: its return is no new page.
        for (const key of paging) if (key.startsWith(host.name + '/')) now.add(key);
        continue;
      }
      if (!Array.isArray(host.paging_nodes)) continue;
      for (const node of host.paging_nodes) {
        const key = host.name + '/' + node.node;
        now.add(key);
        if (first || paging.has(key)) continue;
        document.dispatchEvent(
          new CustomEvent('korvane:page', {
            detail: { node: node.node, name: node.name, city: node.city, message: 'on ' + host.name },
          }),
        );
      }
    }
    paging = now;
    first = false;
  }

  function onHosts(event) {
    let data = null;
    try {
      data = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (!data || !Array.isArray(data.hosts)) return;
    board = data;
    if (typeof data.now === 'number') clockSkew = data.now - Date.now() / 1000;
    render();
    showPaging();
    announce();
    retryDelay = 1000;
    showState('live', 'Live');
  }

  function connect() {
    retryTimer = null;
    source = new EventSource('events?hosts');
    source.addEventListener('hosts', onHosts);
    source.addEventListener('error', () => {
      showState('broken', 'Lost the connection to the hub; reconnecting…');
      if (source.readyState === EventSource.CLOSED && retryTimer === null) {
        source = null;
        retryTimer = setTimeout(connect, retryDelay);
        retryDelay = Math.min(retryDelay * 2, 30000);
      }
    });
  }

  setInterval(render, 1000);
  connect();
})();
