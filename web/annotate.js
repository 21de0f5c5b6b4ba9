// A pasted PGN game annotated by the server (POST /antichess/annotate): the
// line with the DTW after each move, "?" and "??" marks and the better move
// where another was played. Each position the database answers is a link
// that sets it on the board (app.js follows every a[data-fen] link).
const area = document.getElementById('annotate-area');

const addressOf = (fen) => '/?fen=' + fen.replace(/ /g, '_');

function element(tag, attributes = {}, text = '') {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

// The DTW as the page shows it elsewhere: signed, with the minus sign.
const shownDtw = (dtw) => (dtw > 0 ? '+' : dtw < 0 ? '\u2212' : '') + Math.abs(dtw);

// A position of the line: a link where the database answers it, plain text
// otherwise (the board shows our endings only).
function positionLink(label, fen, dtw, className) {
  if (dtw === null || dtw === undefined) return element('span', { class: className + ' outside', title: 'not in the database' }, label);
  const a = element('a', { href: addressOf(fen), 'data-fen': fen, class: className,
    title: `DTW ${shownDtw(dtw)} for the side to move` }, label);
  a.append(element('span', { class: 'annotate-dtw' }, ' ' + shownDtw(dtw)));
  return a;
}

function render(game, out) {
  out.replaceChildren();
  const line = element('p', { id: 'annotate-line', 'aria-label': 'The game annotated' });
  line.append(positionLink('Start', game.fen, game.dtw, 'annotate-start'), ' ');
  let judged = 0, marked = 0;
  for (const [ply, m] of game.moves.entries()) {
    const number = m.side === 'w' ? `${m.number}.` : `${m.number}...`;
    const mark = m.mark ? (m.mark === '??' ? 'annotate-changed' : 'annotate-slow') : '';
    const move = element('span', { class: 'annotate-move', 'data-ply': String(ply) });
    move.append(positionLink(`${number}\u00a0${m.san}${m.mark}`, m.fen, m.dtw, 'annotate-position ' + mark));
    if (m.best) {
      move.append(' (', positionLink(`better ${m.best.san}`, m.best.fen, m.best.dtw, 'annotate-best'), ')');
      ++judged;
    }
    if (m.mark) ++marked;
    line.append(move, ' ');
  }
  line.append(element('span', { class: 'annotate-result' }, game.result));
  const summary = element('p', { id: 'annotate-summary' },
    game.moves.some((m) => m.dtw !== null) || game.dtw !== null
      ? `${game.moves.length} moves; ${judged} not the best, ${marked} marked ? or ??. Click a position to set it on the board.`
      : `${game.moves.length} moves; the game never reaches the endings of the database.`);
  const pgn = element('details', { id: 'annotate-pgn' });
  pgn.append(element('summary', {}, 'The game as PGN with the notes'), element('pre', {}, game.pgn));
  out.append(summary, line, pgn);
}

if (area) {
  area.append(element('summary', {}, 'Annotate a game: paste its PGN'));
  const form = element('form', { id: 'annotate-form', autocomplete: 'off' });
  const input = element('textarea', { id: 'annotate-input', rows: '6', spellcheck: 'false',
    placeholder: '[Variant "Antichess"]\n[FEN "8/8/K7/8/8/6R1/8/3bb3 b - - 0 30"]\n\n30... Bxg3 31. Kb5 *' });
  const error = element('span', { id: 'annotate-error', role: 'alert' });
  const out = element('div', { id: 'annotate-out', 'aria-live': 'polite' });
  form.append(element('label', { for: 'annotate-input' },
    'A game in PGN (a lichess game\u2019s PGN, or any game of Losing Chess):'),
  input, element('button', { type: 'submit' }, 'Annotate'), error);
  area.append(form, out);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    error.textContent = '';
    let response, body;
    try {
      response = await fetch('/antichess/annotate', { method: 'POST', body: input.value,
        headers: { 'Content-Type': 'application/x-chess-pgn' } });
      body = await response.json();
    } catch (e) {
      error.textContent = 'The server did not answer: ' + e.message;
      return;
    }
    if (!response.ok) {
      error.textContent = 'Not a game we can read: ' + (body.error || `the server answered ${response.status}`);
      out.replaceChildren();
      return;
    }
    render(body, out);
  });
}
