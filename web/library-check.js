// Says in words on the page when its board library did not load, instead
// of leaving a blank board: a module that fails to load (chessground from
// /vendor/, or a module importing it) fires "error" at its script element,
// seen here before any module runs. A classic script, so that it runs
// whatever the modules do.
window.addEventListener('error', (event) => {
  const script = event.target;
  if (!(script instanceof HTMLScriptElement) || script.type !== 'module') return;
  if (document.getElementById('library-missing')) return;
  const note = document.createElement('p');
  note.id = 'library-missing';
  note.setAttribute('role', 'alert');
  note.textContent = 'The board cannot be shown: its library, chessground, did not load from ' +
    '/vendor/chessground/. Where the server runs from the source tree, run "npm ci" in web/; ' +
    'an installed server needs the page installed with it. The database still answers at ' +
    '/antichess?fen=\u2026';
  note.style.cssText = 'margin:1rem;padding:0.8rem 1rem;border:2px solid #b00020;background:#fff3f3;font-weight:600';
  const show = () => document.body.prepend(note);
  if (document.body) show();
  else document.addEventListener('DOMContentLoaded', show);
}, true);
