// A page of the sysop, heard and seen away from the table: a short tone made
// here with Web Audio once the sysop turns the switch on (browsers allow sound
// only after a click, and the switch is that click), and a desktop
// notification when the browser allows them. page.js tells of each node that
// starts paging with a "korvane:page" event.
'use strict';

(function () {
  const toggle = document.getElementById('sound-switch');
  let audio = null;

  function tone() {
    if (!audio) return;
    const now = audio.currentTime;
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'sine';
    oscillator.frequency.setValueAtTime(880, now);
    oscillator.frequency.setValueAtTime(660, now + 0.18);
    gain.gain.setValueAtTime(0.0001, now);
    gain.gain.exponentialRampToValueAtTime(0.3, now + 0.02);
    gain.gain.exponentialRampToValueAtTime(0.0001, now + 0.4);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(now);
    oscillator.stop(now + 0.45);
    document.body.dataset.tones = String(Number(document.body.dataset.tones || 0) + 1);
  }

  toggle.addEventListener('change', () => {
    if (toggle.checked) {
      if (!audio) audio = new AudioContext();
      audio.resume();
      if ('Notification' in window && Notification.permission === 'default') {
        Notification.requestPermission();
      }
    } else if (audio) {
      audio.suspend();
    }
  });

  function notify(node) {
    if (!('Notification' in window) || Notification.permission !== 'granted') return;
    const who = [node.name, node.city].filter((t) => typeof t === 'string' && t).join(', ');
    const notification = new Notification('Node ' + node.node + ' is paging the sysop', {
      body: who + (node.message ? ': ' + node.message : ''),
      tag: 'korvane2-page-' + node.node,
    });
    notification.addEventListener('click', () => {
      window.focus();
      document.dispatchEvent(new CustomEvent('korvane:select', { detail: node.node }));
    });
    document.body.dataset.notifications =
      String(Number(document.body.dataset.notifications || 0) + 1);
  }

  document.addEventListener('korvane:page', (event) => {
    if (toggle.checked) tone();
    notify(event.detail);
  });
})();
