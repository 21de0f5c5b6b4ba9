// The board page: one position at a time from the address, its answer from
// the local API, and the line played from the position set up.
import {
  parseFen, makeFen, placementFen, playUci, readSetup, endingName, ourNotation, lichessLink,
} from './position.js';
import { getJson, answerOf, rememberAnswer, describe, colourName, other } from './api.js';
import { createBoard, destsOf, piecesText } from './board.js';
import { writePgn } from './pgn.js';
import { renderMaps } from './maps.js';
import { renderStats } from './stats.js';
import { pickMove } from './promotion.js';

const START_FEN = '8/8/8/4nn2/8/8/8/7R w - - 0 1';
const $ = (id) => document.getElementById(id);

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
// error beside the set-up box otherwise.
async function setPosition(fen, { push = true, keepError = false } = {}) {
  const reply = await answerOf(fen);
  if (!reply.ok) {
    showSetupError(reply.body && reply.body.error ? reply.body.error : `the server answered ${reply.status}`, reply.status);
    return false;
  }
  if (!keepError) showSetupError('');
  state.line = [{ fen: reply.body.fen || fen, uci: null, san: null }];
  rememberAnswer(state.line[0].fen, reply);
  await show(0, { push });
  return true;
}

function showSetupError(message, status) {
  const box = $('setup-error');
  box.textContent = message ? (status === 404 ? 'Outside our endings: ' : status === 400 ? 'Not a position: ' : '') + message : '';
  $('setup-input').setAttribute('aria-invalid', message ? 'true' : 'false');
}

async function show(cursor, { push = true } = {}) {
  state.cursor = cursor;
  const ticket = ++state.shown;
  const entry = current();
  const reply = await answerOf(entry.fen);
  if (ticket !== state.shown) return;
  if (!reply.ok) {
    $('status').textContent = reply.body.error || `The server answered ${reply.status}`;
    return;
  }
  state.answer = reply.body;
  state.answerFen = entry.fen;
  // FEN letters, digits, "/" and "-" need no escape in a query; spaces become "_" as in lichess links.
  const url = '/?fen=' + entry.fen.replace(/ /g, '_');
  if (push && location.pathname + location.search !== url) history.pushState({ fen: entry.fen }, '', url);
  renderBoard();
  renderStatus();
  renderMoves();
  renderLine();
  $('setup-input').value = entry.fen;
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
  status.className = winner ? `wins-${winner}` : 'draw';
  status.dataset.winner = winner || '';
  const notation = ourNotation(pos);
  $('position-name').textContent = (notation ? notation + ' · ' : '') + endingName(pos).replace('v', ' v ');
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
  button.className = 'move ' + (mover === 'draw' ? 'draw' : `wins-${mover === 'win' ? turn : other(turn)}`);
  if (index === 0) button.classList.add('best');
  Object.assign(button.dataset, { uci: m.uci, san: m.san, category: m.category, dtw: m.dtw, dtc: m.dtc ?? '' });
  const san = document.createElement('span');
  san.className = 'san';
  san.textContent = m.san;
  button.append(san);
  if (m.category !== 'draw') {
    button.append(badge('dtw', `DTW ${Math.abs(m.dtw)}`, 'plies to the end of the game after this move'));
    if (m.dtc !== null) button.append(badge('dtc', `C ${Math.abs(m.dtc)}`, 'plies to the next capture after this move'));
  }
  const arrow = () => board.setAutoShapes([{ orig: m.uci.slice(0, 2), dest: m.uci.slice(2, 4), brush: mover === 'win' ? 'green' : mover === 'draw' ? 'blue' : 'red' }]);
  const clear = () => board.setAutoShapes([]);
  button.addEventListener('mouseenter', arrow);
  button.addEventListener('focus', arrow);
  button.addEventListener('mouseleave', clear);
  button.addEventListener('blur', clear);
  button.addEventListener('click', () => playMove(m.uci));
  return button;
}

function badge(kind, text, title) {
  const span = document.createElement('span');
  span.className = 'badge ' + kind;
  span.textContent = text;
  span.title = title;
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
  if (index >= 0) show(index, { push: false });
  else setPosition(fen, { push: false });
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
  await setPosition(read.fen);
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
  const keys = {
    ' ': playBest,
    ArrowLeft: () => step(-1),
    ArrowRight: () => step(1),
    Home: () => show(0),
    End: () => show(state.line.length - 1),
    f: flip,
    e: playToEnd,
  };
  const action = keys[event.key];
  if (!action) return;
  event.preventDefault();
  action();
});

// Links inside the page (longest wins, map squares) set positions without a reload.
document.addEventListener('click', (event) => {
  const link = event.target.closest && event.target.closest('a[data-fen]');
  if (!link || event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0) return;
  event.preventDefault();
  setPosition(link.dataset.fen);
});

window.triodexPage = { linePgn, state };
setPosition(fenFromAddress() || START_FEN, { push: false }).then((ok) => {
  // An address the server refuses: its error stays beside the box over the opening position.
  if (!ok && state.line.length === 0) setPosition(START_FEN, { push: false, keepError: true });
});
