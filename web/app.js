// The board page: one position at a time from the address, its answer from
// the local API, and the line played from the position set up.
import {
  parseFen, makeFen, placementFen, playUci, readSetup, endingName, writeNotation, lichessLink, setLabel,
} from './position.js';
import { getJson, answerOf, setupAnswerOf, rememberAnswer, describe, colourName, other, toneOf, plies } from './api.js';
import { createBoard, destsOf, piecesText } from './board.js';
import { writePgn } from './pgn.js';
import { renderMaps } from './maps.js';
import { renderStats } from './stats.js';
import { pickMove } from './promotion.js';

const START_FEN = '8/8/8/4nn2/8/8/8/7R w - - 0 1';
const $ = (id) => document.getElementById(id);
// The buttons that take the page's own keys; a key does what its button
// does, and nothing while the button is disabled.
const CONTROLS = ['flip', 'first', 'back', 'forward', 'last', 'best', 'to-end'];
const KEYS = { ' ': 'best', ArrowLeft: 'back', ArrowRight: 'forward', Home: 'first', End: 'last', f: 'flip', e: 'to-end' };

const state = {
  line: [],      // [{fen, uci, san}], line[0] the position set up
  cursor: 0,     // the index of the position shown
  answer: null,  // the API's answer for it
  orientation: 'white',
  shown: 0,      // counts renders, so that a late answer cannot overwrite a newer one
};
const current = () => state.line[state.cursor];

const board = createBoard($('board'), (from, to) => playFromBoard(from, to));

// Sets a new line from `fen` after the server accepted it; false and the
// error beside the set-up box otherwise. `history`: push a new entry
// (a new position), replace the current one, or leave it (Back, Forward).
async function setPosition(fen, { history = 'push', keepBox = false, note = '' } = {}) {
  const reply = await setupAnswerOf(fen);
  if (!reply.ok) {
    showSetupError(reply.body && reply.body.error ? reply.body.error : `the server answered ${reply.status}`, reply.status);
    return false;
  }
  if (!keepBox) showSetupError('');
  $('setup-note').textContent = note;
  state.line = [{ fen: reply.body.fen || fen, uci: null, san: null }];
  rememberAnswer(state.line[0].fen, reply);
  await show(0, { history, keepBox });
  return true;
}

function showSetupError(message, status) {
  const box = $('setup-error');
  box.textContent = message ? (status === 404 ? 'Outside our endings: ' : status === 400 ? 'Not a position: ' : '') + message : '';
  $('setup-input').setAttribute('aria-invalid', message ? 'true' : 'false');
  if (message) $('setup-note').textContent = '';
}

// The position drawn at once, before its answer: a move shows where it
// went, the controls wait, and the status says that the answer is coming.
function drawPending(fen, lastMove) {
  const pos = parseFen(fen);
  board.set({
    fen: placementFen(pos),
    orientation: state.orientation,
    turnColor: pos.turn === 'w' ? 'white' : 'black',
    lastMove,
    movable: { color: undefined, dests: new Map() },
  });
  board.setAutoShapes([]);
  document.body.dataset.waiting = 'yes';
  for (const id of CONTROLS) if (id !== 'flip') $(id).disabled = true;
  for (const b of document.querySelectorAll('#moves button.move')) b.disabled = true;
  const status = $('status');
  status.textContent = `${colourName(pos.turn)} to move. Asking the database…`;
  status.className = 'waiting';
  status.setAttribute('aria-busy', 'true');
}

async function show(cursor, { history = 'replace', keepBox = false } = {}) {
  state.cursor = cursor;
  const ticket = ++state.shown;
  const entry = current();
  drawPending(entry.fen, entry.uci ? [entry.uci.slice(0, 2), entry.uci.slice(2, 4)] : undefined);
  const reply = await answerOf(entry.fen);
  if (ticket !== state.shown) return;
  if (!reply.ok) {
    $('status').textContent = reply.body.error || `The server answered ${reply.status}`;
    $('status').removeAttribute('aria-busy');
    return;
  }
  state.answer = reply.body;
  state.answerFen = entry.fen;
  // FEN letters, digits, "/" and "-" need no escape in a query; spaces become "_" as in lichess links.
  const url = '/?fen=' + entry.fen.replace(/ /g, '_');
  if (location.pathname + location.search !== url) {
    if (history === 'push') window.history.pushState({ fen: entry.fen }, '', url);
    else if (history === 'replace') window.history.replaceState({ fen: entry.fen }, '', url);
  }
  delete document.body.dataset.waiting;
  $('status').removeAttribute('aria-busy');
  renderBoard();
  renderStatus();
  renderMoves();
  renderLine();
  if (!keepBox) {
    $('setup-input').value = entry.fen;
    if ($('setup-input').getAttribute('aria-invalid') === 'true') showSetupError('');
  }
  if ($('maps-area').open) renderMaps($('maps'), parseFen(entry.fen), (fen) => setPosition(fen));
  if ($('stats-area').open) renderStats($('stats'), parseFen(entry.fen), (fen) => setPosition(fen));
  document.body.dataset.fen = entry.fen;  // a mark for tests and scripts that the view is drawn
  // Chessground moves its men on the next frame: the view is drawn after it.
  requestAnimationFrame(() => performance.mark('triodex-drawn', { detail: entry.fen }));
}

function renderBoard() {
  const entry = current();
  const pos = parseFen(entry.fen);
  const turn = pos.turn === 'w' ? 'white' : 'black';
  board.set({
    fen: placementFen(pos),
    orientation: state.orientation,
    turnColor: turn,
    lastMove: entry.uci ? [entry.uci.slice(0, 2), entry.uci.slice(2, 4)] : undefined,
    movable: { color: turn, dests: destsOf(state.answer.moves) },
  });
  board.setAutoShapes([]);
  $('pieces-text').textContent = piecesText(pos);
}

function renderStatus() {
  const pos = parseFen(current().fen);
  const { winner, text } = describe(state.answer, pos.turn);
  const status = $('status');
  status.textContent = `${colourName(pos.turn)} to move. ${text}.`;
  status.className = !winner ? 'draw' : winner === pos.turn ? 'good' : 'bad';
  status.dataset.winner = winner || '';
  $('position-name').textContent = `${writeNotation(pos)} · ${setLabel(endingName(pos))}`;
  $('lichess-link').href = lichessLink(current().fen);
}

function renderMoves() {
  const pos = parseFen(current().fen);
  const list = $('moves');
  list.replaceChildren();
  const groups = [
    ['win', 'loss', 'Winning moves'],
    ['draw', 'draw', 'Drawing moves'],
    ['loss', 'win', 'Losing moves'],
  ];
  let index = 0;
  for (const [mover, after, title] of groups) {
    const moves = state.answer.moves.filter((m) => m.category === after);
    if (!moves.length) continue;
    const group = document.createElement('section');
    group.className = 'move-group';
    group.dataset.group = mover;
    const heading = document.createElement('h3');
    heading.textContent = `${title} (${moves.length})`;
    group.append(heading);
    for (const m of moves) group.append(moveButton(m, mover, pos.turn, index++));
    list.append(group);
  }
  if (!state.answer.moves.length) {
    const none = document.createElement('p');
    none.className = 'no-moves';
    none.textContent = 'No moves: the game is over.';
    list.append(none);
  }
}

function moveButton(m, mover, turn, index) {
  const button = document.createElement('button');
  button.type = 'button';
  const tone = toneOf(mover);
  button.className = 'move ' + tone;
  if (index === 0) button.classList.add('best');
  Object.assign(button.dataset, { uci: m.uci, san: m.san, category: m.category, dtw: m.dtw, dtc: m.capture_plies ?? '' });
  const san = document.createElement('span');
  san.className = 'san';
  san.textContent = m.san;
  button.append(san);
  // A screen reader names the button by its text, the parts apart (hidden
  // commas), and reads the result in words from its title.
  let words = 'a draw';
  if (m.category !== 'draw') {
    const winner = mover === 'win' ? turn : other(turn);
    button.append(separator(), badge('dtw', `DTW ${Math.abs(m.dtw)}`));
    words = `${colourName(winner)} wins in ${plies(m.dtw)}`;
    if (m.capture_plies !== null) {
      button.append(separator(), badge('dtc', `capture in ${Math.abs(m.capture_plies)}`));
      words += `, the next capture in ${plies(m.capture_plies)}`;
    }
  }
  button.title = `${m.san}: then ${words}`;
  const arrow = () => board.setAutoShapes([{ orig: m.uci.slice(0, 2), dest: m.uci.slice(2, 4), brush: tone === 'good' ? 'green' : tone === 'draw' ? 'blue' : 'red' }]);
  const clear = () => board.setAutoShapes([]);
  button.addEventListener('mouseenter', arrow);
  button.addEventListener('focus', arrow);
  button.addEventListener('mouseleave', clear);
  button.addEventListener('blur', clear);
  button.addEventListener('click', () => playMove(m.uci));
  return button;
}

function badge(kind, text) {
  const span = document.createElement('span');
  span.className = 'badge ' + kind;
  span.textContent = text;
  return span;
}

function separator() {
  const span = document.createElement('span');
  span.className = 'visually-hidden';
  span.textContent = ', ';
  return span;
}

// Plays a move from the current position: the line after it is replaced,
// unless the move is the one already played next.
async function playMove(uci) {
  // Until the answer of the position shown has come, there is no move to play.
  if (!state.answer || state.answerFen !== current().fen) return;
  const move = state.answer.moves.find((m) => m.uci === uci);
  if (!move) return;
  const next = state.line[state.cursor + 1];
  if (!next || next.uci !== uci) {
    const fen = makeFen(playUci(parseFen(current().fen), uci));
    state.line.length = state.cursor + 1;
    state.line.push({ fen, uci, san: move.san });
  }
  await show(state.cursor + 1);
}

async function playFromBoard(from, to) {
  const fen = current().fen;
  const uci = await pickMove(state.answer.moves, from, to,
    { frame: $('board-frame'), orientation: state.orientation, turn: parseFen(fen).turn });
  if (current().fen !== fen) return;
  if (uci) playMove(uci);
  else renderBoard();  // a promotion put off: the pawn goes back
}

async function playBest() {
  if (state.answer && state.answerFen === current().fen && state.answer.moves.length) await playMove(state.answer.moves[0].uci);
}

async function playToEnd() {
  const start = current().fen;
  const reply = await getJson('/antichess/mainline?strict=1&fen=' + encodeURIComponent(start));
  if (!reply.ok || current().fen !== start) return;
  state.line.length = state.cursor + 1;
  let pos = parseFen(start);
  for (const m of reply.body.mainline) {
    pos = playUci(pos, m.uci);
    state.line.push({ fen: makeFen(pos), uci: m.uci, san: m.san });
  }
  await show(state.line.length - 1);
}

function step(delta) {
  const target = Math.max(0, Math.min(state.line.length - 1, state.cursor + delta));
  if (target !== state.cursor) show(target);
}

function renderLine() {
  const list = $('line');
  list.replaceChildren();
  const start = parseFen(state.line[0].fen);
  let number = start.fullmove;
  let turn = start.turn;
  const startButton = document.createElement('button');
  startButton.type = 'button';
  startButton.className = 'ply start' + (state.cursor === 0 ? ' current' : '');
  startButton.textContent = 'start';
  startButton.addEventListener('click', () => show(0));
  list.append(startButton);
  for (let i = 1; i < state.line.length; i++) {
    if (turn === 'w' || i === 1) {
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = turn === 'w' ? `${number}.` : `${number}...`;
      list.append(label);
    }
    const ply = document.createElement('button');
    ply.type = 'button';
    ply.className = 'ply' + (i === state.cursor ? ' current' : '');
    ply.textContent = state.line[i].san;
    ply.dataset.index = i;
    ply.addEventListener('click', () => show(i));
    list.append(ply);
    if (turn === 'b') number += 1;
    turn = other(turn);
  }
  $('back').disabled = state.cursor === 0;
  $('first').disabled = state.cursor === 0;
  $('forward').disabled = state.cursor === state.line.length - 1;
  $('last').disabled = state.cursor === state.line.length - 1;
  $('best').disabled = !state.answer.moves.length;
  $('to-end').disabled = !state.answer.moves.length || state.answer.category === 'draw';
}

// The line played as PGN; the result is known only where the line ends the game.
export async function linePgn() {
  const lastReply = await answerOf(state.line[state.line.length - 1].fen);
  let result = '*';
  if (lastReply.ok) {
    const last = parseFen(state.line[state.line.length - 1].fen);
    const { winner } = describe(lastReply.body, last.turn);
    if (lastReply.body.variant_win || lastReply.body.variant_loss) result = winner === 'w' ? '1-0' : '0-1';
  }
  const tags = [
    ['Event', 'Triodex analysis'],
    ['Site', location.host],
    ['Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.')],
    ['Round', '-'],
    ['White', '?'],
    ['Black', '?'],
    ['Result', result],
    ['Variant', 'Antichess'],
    ['SetUp', '1'],
    ['FEN', state.line[0].fen],
  ];
  return writePgn({ tags, fen: state.line[0].fen, moves: state.line.slice(1), result });
}

async function downloadPgn() {
  const blob = new Blob([await linePgn()], { type: 'application/x-chess-pgn' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = `triodex-${endingName(parseFen(state.line[0].fen))}.pgn`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

async function copyFen() {
  const fen = current().fen;
  let done = false;
  try {
    await navigator.clipboard.writeText(fen);
    done = true;
  } catch {
    // No clipboard permission: select the text in the box so that a person can copy it.
    const input = $('setup-input');
    input.value = fen;
    input.select();
    done = document.execCommand && document.execCommand('copy');
  }
  $('copy-note').textContent = done ? 'FEN copied' : 'FEN selected in the box';
  setTimeout(() => ($('copy-note').textContent = ''), 2000);
}

function flip() {
  state.orientation = state.orientation === 'white' ? 'black' : 'white';
  board.set({ orientation: state.orientation });
}

function fenFromAddress() {
  const fen = new URLSearchParams(location.search).get('fen');
  return fen ? fen.replace(/_/g, ' ') : null;
}

// Back and Forward: a position of the line moves along it, another sets it.
window.addEventListener('popstate', () => {
  const fen = fenFromAddress() || START_FEN;
  const index = state.line.findIndex((e) => e.fen === fen);
  if (index >= 0) show(index, { history: 'none' });
  else setPosition(fen, { history: 'none' });
});

$('setup').addEventListener('submit', async (event) => {
  event.preventDefault();
  const read = readSetup($('setup-input').value);
  if (read.error) {
    showSetupError(read.error);
    return;
  }
  try {
    parseFen(read.fen);
  } catch (error) {
    showSetupError(error.message, 400);
    return;
  }
  await setPosition(read.fen, { note: read.note || '' });
});

// Focus selects the box's text, so that typing replaces the position.
$('setup-input').addEventListener('focus', () => $('setup-input').select());
$('flip').addEventListener('click', flip);
$('first').addEventListener('click', () => show(0));
$('back').addEventListener('click', () => step(-1));
$('forward').addEventListener('click', () => step(1));
$('last').addEventListener('click', () => show(state.line.length - 1));
$('best').addEventListener('click', playBest);
$('to-end').addEventListener('click', playToEnd);
$('copy-fen').addEventListener('click', copyFen);
$('download-pgn').addEventListener('click', downloadPgn);
for (const id of ['maps-area', 'stats-area']) {
  $(id).addEventListener('toggle', () => {
    if (!$(id).open || !state.line.length) return;
    const pos = parseFen(current().fen);
    if (id === 'maps-area') renderMaps($('maps'), pos, (fen) => setPosition(fen));
    else renderStats($('stats'), pos, (fen) => setPosition(fen));
  });
}

document.addEventListener('keydown', (event) => {
  if (event.target.closest && event.target.closest('input, textarea, select')) return;
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  // Space and Enter on a focused button, link or panel heading are its own:
  // a move focused is played, not the best move.
  if ((event.key === ' ' || event.key === 'Enter') && event.target.closest && event.target.closest('button, a, summary')) return;
  const id = KEYS[event.key];
  if (!id) return;
  event.preventDefault();
  if (!$(id).disabled) $(id).click();
});

// Links inside the page (longest wins, map squares) set positions without a reload.
document.addEventListener('click', (event) => {
  const link = event.target.closest && event.target.closest('a[data-fen]');
  if (!link || event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0) return;
  event.preventDefault();
  setPosition(link.dataset.fen);
});

// A line from a position: the moves in UCI, each one the server offers,
// played from `fen`; for modules that bring lines of their own.
export async function showLine(fen, ucis, { history = 'push' } = {}) {
  if (!(await setPosition(fen, { history }))) return false;
  let pos = parseFen(state.line[0].fen);
  for (const uci of ucis) {
    const reply = await answerOf(makeFen(pos));
    const move = reply.ok && reply.body.moves.find((m) => m.uci === uci);
    if (!move) break;
    pos = playUci(pos, uci);
    state.line.push({ fen: makeFen(pos), uci, san: move.san });
  }
  await show(state.line.length - 1, { history: 'replace' });
  return true;
}

window.triodexPage = { linePgn, state, setPosition, showLine };

// The position of the address drawn at once where it can be read, the
// controls disabled until its answer is in.
const addressed = fenFromAddress();
try {
  drawPending(addressed || START_FEN);
} catch {
  // Unreadable here: the server's error follows.
}
setPosition(addressed || START_FEN, { history: 'replace' }).then((ok) => {
  if (ok || state.line.length) return;
  // An address the server refuses: its error and its text in the box, and
  // the opening position under them, its own address in place of the bad one.
  $('setup-input').value = addressed;
  setPosition(START_FEN, { history: 'replace', keepBox: true });
});
