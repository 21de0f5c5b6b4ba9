// Training against the database: a random position of the kind asked from
// /random, each of the person's moves judged from the database's answer, the
// database's replies the first of its ordered moves (the fastest win, the
// longest resistance, a move that keeps the draw), and at the end the game as
// PGN beside the optimal line.
import { parseFen, makeFen, placementFen, playUci, setLabel } from './position.js';
import { getJson, answerOf, colourName, other, plies } from './api.js';
import { createBoard, destsOf, piecesText } from './board.js';
import { pickMove } from './promotion.js';
import { writePgn } from './pgn.js';

const $ = (id) => document.getElementById(id);
const KIND_FIELDS = ['ending', 'side', 'result', 'level', 'min', 'max'];
const DEFAULTS = { ending: 'any', side: 'w', result: 'win', level: '', min: '', max: '' };
const MAX_SEED = 9007199254740991;
const flipped = { win: 'loss', loss: 'win', draw: 'draw' };
const rank = { loss: 0, draw: 1, win: 2 };

const state = {
  drawn: null,    // the answer of /random
  user: 'w',      // the side the person plays
  start: '',      // the FEN drawn
  plies: [],      // [{fen (before the move), uci, san, by: 'user' | 'database', judgement}]
  fen: '',        // the position shown
  answer: null,   // its answer
  over: null,     // {result, text, winner}
  busy: false,    // the database is replying
  ticket: 0,      // a new game or a take-back drops the answers still on their way
  orientation: 'white',
};

// A man moved on the board: a promotion asks which man the pawn becomes.
const board = createBoard($('board'), async (from, to) => {
  if (!state.answer) return render();
  const fen = state.fen;
  const uci = await pickMove(state.answer.moves, from, to,
    { frame: $('board-frame'), orientation: state.orientation, turn: parseFen(fen).turn });
  if (state.fen !== fen) return;
  if (uci) userMove(uci);
  else render();  // a promotion put off: the pawn goes back
});

// The kind of position from the form, as /random's parameters.
function formParams() {
  const params = new URLSearchParams();
  for (const field of KIND_FIELDS) {
    const value = $(`train-${field}`).value.trim();
    if (value !== '' && value !== DEFAULTS[field]) params.set(field, value);
  }
  if (!params.has('side')) params.set('side', $('train-side').value);
  if (!params.has('result')) params.set('result', $('train-result').value);
  return params;
}

function fillForm(params) {
  for (const field of KIND_FIELDS) {
    const box = $(`train-${field}`);
    const value = params.get(field) ?? DEFAULTS[field];
    // The endings come from the server later; the one asked for is there at once.
    if (field === 'ending' && ![...box.options].some((o) => o.value === value)) box.append(new Option(value, value));
    if (box.tagName !== 'SELECT' || [...box.options].some((o) => o.value === value)) box.value = value;
  }
  $('train-seed').value = params.get('seed') || '';
}

async function newGame(params) {
  showError('');
  $('train-seed').setAttribute('aria-invalid', 'false');
  const reply = await getJson('/random?' + params);
  if (!reply.ok) {
    const message = reply.body.error || `the server answered ${reply.status}`;
    showError(message);
    // A refused seed is named, and the next "New position" draws afresh
    // instead of asking for it again.
    if (/^seed/.test(message)) {
      $('train-seed').setAttribute('aria-invalid', 'true');
      seedTyped = false;
    }
    return;
  }
  const ticket = ++state.ticket;
  const drawn = reply.body;
  // Not ready until the new position is drawn with its answer.
  document.body.dataset.ready = 'no';
  Object.assign(state, {
    drawn, user: drawn.side, start: drawn.fen, plies: [], over: null, busy: false,
    orientation: drawn.side === 'w' ? 'white' : 'black',
  });
  params.set('seed', String(drawn.seed));
  $('train-seed').value = String(drawn.seed);
  seedTyped = false;
  // The address names the position: the same kind and seed draw it again.
  const url = '/train?' + params;
  if (location.pathname + location.search !== url) history.replaceState(null, '', url);
  $('verdict').textContent = '';
  $('verdict').className = '';
  $('verdict').dataset.mark = '';
  showBestOffer(null);
  await showPosition(drawn.fen, ticket);
}

function showError(message, { typed = false } = {}) {
  $('train-error').textContent = !message ? '' : typed ? `The ${message}.` : `The server drew no position: ${message}.`;
}

// Shows `fen` with its answer; false when a newer game or take-back came first.
async function showPosition(fen, ticket) {
  const reply = await answerOf(fen);
  if (ticket !== state.ticket) return false;
  if (!reply.ok) {
    showError(reply.body.error || `the server answered ${reply.status}`);
    return false;
  }
  state.fen = fen;
  state.answer = reply.body;
  render();
  return true;
}

// A move of the person's from the answer of the position before it: the
// result kept or lost, and whether it was the best there was.
function judge(answer, move) {
  const best = answer.moves[0];
  const before = { category: answer.category, dtw: answer.dtw };
  const after = { category: flipped[move.category], dtw: -move.dtw };
  return {
    before,
    after,
    kept: after.category === before.category,
    spoiled: rank[after.category] < rank[before.category],
    optimal: move.category === best.category && move.dtw === best.dtw,
    best: { uci: best.uci, san: best.san, dtw: -best.dtw },
  };
}

const resultWords = (r) => (r.category === 'draw' ? 'a draw' : `${r.category === 'win' ? 'a win' : 'a loss'} in ${plies(r.dtw)}`);
const dtwWords = (j) => `DTW ${j.before.dtw} before, ${j.after.dtw} after`;

// A move's verdict in words; `over` the game's end where the move and its
// reply ended it. The best move is not named: "show the best move" offers it,
// so that a retry is still a try.
function verdictOf(j, san, over) {
  const goal = j.before.category;
  if (j.spoiled) {
    return {
      mark: 'spoiled',
      text: `${san}?? throws away the ${goal === 'win' ? 'win' : 'draw'}: ${resultWords(j.before)} before, ${resultWords(j.after)} now (${dtwWords(j)}). ` +
        'Take the move back (T) to try again.',
    };
  }
  if (!j.optimal) {
    return {
      mark: 'slower',
      text: goal === 'win'
        ? `${san}? still wins, but not by the fastest way: ${plies(j.after.dtw)} to go instead of ${plies(j.best.dtw)} (${dtwWords(j)}).`
        : `${san}? loses sooner than it need: ${plies(j.after.dtw)} to go instead of ${plies(j.best.dtw)} (${dtwWords(j)}).`,
    };
  }
  if (over && over.winner !== undefined && over.winner !== null && over.winner !== state.user) {
    return { mark: 'lost', text: `${san}: the longest resistance there was, and the game is lost: ${over.text}` };
  }
  if (over && over.winner === state.user) return { mark: 'kept', text: `${san}: the win kept to the end: ${over.text}` };
  return {
    mark: 'kept',
    text: goal === 'win' ? `${san}: the win kept, by a fastest move (${dtwWords(j)}).`
      : goal === 'draw' ? `${san}: the draw held.`
        : `${san}: the most stubborn defence (${dtwWords(j)}).`,
  };
}

function showVerdict(judgement, san) {
  const verdict = verdictOf(judgement, san, state.over);
  $('verdict').textContent = verdict.text;
  $('verdict').className = verdict.mark;
  Object.assign($('verdict').dataset, {
    mark: verdict.mark, before: judgement.before.dtw, after: judgement.after.dtw, best: judgement.best.uci,
  });
  showBestOffer(judgement.optimal ? null : judgement);
}

// "Show the best move" after a move that was not the best; the move and its
// result once asked for.
function showBestOffer(judgement) {
  $('show-best').hidden = !judgement;
  $('best-move').textContent = '';
  state.offered = judgement;
}
function revealBest() {
  const j = state.offered;
  if (!j) return;
  $('best-move').textContent = `The best move there was ${j.best.san}: ${resultWords({ category: j.before.category, dtw: j.best.dtw })} after it.`;
}

async function userMove(uci) {
  if (state.busy || state.over || !state.answer) return;
  const pos = parseFen(state.fen);
  if (pos.turn !== state.user) return;
  const move = state.answer.moves.find((m) => m.uci === uci);
  if (!move) return;
  const ticket = state.ticket;
  const judgement = judge(state.answer, move);
  state.plies.push({ fen: state.fen, uci, san: move.san, by: 'user', judgement });
  // The move on the board at once and the page waiting; the verdict comes
  // with the database's reply.
  state.busy = true;
  $('verdict').textContent = '';
  $('verdict').className = '';
  $('verdict').dataset.mark = 'waiting';
  showBestOffer(null);
  const after = makeFen(playUci(pos, uci));
  drawWaiting(after, uci);
  if (!(await showPosition(after, ticket))) return;
  if (!gameOver()) {
    // The database's reply: the first of its moves, best first.
    const reply = state.answer.moves[0];
    state.plies.push({ fen: state.fen, uci: reply.uci, san: reply.san, by: 'database' });
    if (!(await showPosition(makeFen(playUci(parseFen(state.fen), reply.uci)), ticket))) return;
    gameOver();
  }
  state.busy = false;
  showVerdict(judgement, move.san);
  render();
}

// A position on the board before its answer: no man may move, the task says
// the database is replying.
function drawWaiting(fen, uci) {
  const pos = parseFen(fen);
  board.set({
    fen: placementFen(pos),
    turnColor: pos.turn === 'w' ? 'white' : 'black',
    lastMove: uci ? [uci.slice(0, 2), uci.slice(2, 4)] : undefined,
    movable: { color: undefined, dests: new Map() },
  });
  $('move-input').disabled = true;
  $('task').textContent = $('task').textContent.replace(/Your move\.$/, 'The database is replying…');
  $('task').dataset.waiting = 'yes';
  document.body.dataset.ready = 'no';
}

// Ends the game where it is over: a side without men or moves has won; a
// position seen three times or a hundred plies without a capture is a draw,
// as lichess rules antichess.
function gameOver() {
  const a = state.answer;
  const turn = parseFen(state.fen).turn;
  if (a.variant_win || a.variant_loss || !a.moves.length) {
    const winner = a.variant_loss ? other(turn) : turn;
    // In Losing Chess the side left without men, or without a move, has won.
    state.over = { result: winner === 'w' ? '1-0' : '0-1', winner, text: `${colourName(winner)} has won: it has ${a.stalemate ? 'no move' : 'no men left'}.` };
  } else {
    const key = (fen) => fen.split(' ').slice(0, 2).join(' ');
    const seen = [state.start, ...state.plies.slice(1).map((p) => p.fen), state.fen].filter((f) => key(f) === key(state.fen)).length;
    if (seen >= 3) state.over = { result: '1/2-1/2', winner: null, text: 'Draw: the same position for the third time.' };
    else if (parseFen(state.fen).halfmove >= 100) state.over = { result: '1/2-1/2', winner: null, text: 'Draw: fifty moves without a capture.' };
  }
  if (state.over) finish();
  return Boolean(state.over);
}

function stopHere() {
  if (state.over || !state.start) return;
  state.over = { result: '*', winner: undefined, text: 'Stopped before the end of the game.' };
  state.ticket++;
  state.busy = false;
  finish();
  render();
}

async function finish() {
  const promised = state.drawn.category;
  const { winner } = state.over;
  const got = winner === undefined ? null : winner === null ? 'draw' : winner === state.user ? 'win' : 'loss';
  const goal = { win: 'the win', draw: 'the draw', loss: 'the longest resistance' }[promised];
  let text = state.over.text;
  if (got) {
    const spoiled = state.plies.find((p) => p.by === 'user' && p.judgement.spoiled);
    text += got === promised
      ? ` ${got === 'loss' ? 'Lost, as the position was' : got === 'win' ? 'You won' : 'You held the draw'}: the result of the start kept.`
      : ` The start promised ${promised === 'loss' ? 'a loss' : promised === 'win' ? 'a win' : 'a draw'}; ${spoiled ? `${spoiled.san} gave it away` : 'the result changed'}.`;
  }
  const user = state.plies.filter((p) => p.by === 'user');
  const best = user.filter((p) => p.judgement.optimal).length;
  if (user.length) text += ` ${best} of your ${user.length} moves were the best for ${goal}.`;
  $('result').textContent = text;
  $('result').dataset.got = got || '';
  $('final').hidden = false;
  const ticket = state.ticket;
  const pgn = await gamePgn();
  if (ticket !== state.ticket) return;
  $('pgn').value = pgn;
  document.body.dataset.pgn = 'ready';
}

// The moves played; each of the person's moves that was not the best carries
// "?" (the result kept) or "??" (lost), a comment, and the optimal line from
// the position before it as a variation.
async function gamePgn() {
  const moves = [];
  for (const p of state.plies) {
    const m = { san: p.san };
    const j = p.judgement;
    if (p.by === 'user' && !j.optimal) {
      m.nag = j.spoiled ? '??' : '?';
      m.comment = `${resultWords(j.before)} before, ${resultWords(j.after)} after; the best: ${j.best.san}`;
      const line = await getJson('/antichess/mainline?strict=1&fen=' + encodeURIComponent(p.fen));
      const optimal = line.ok ? line.body.mainline.map((x) => ({ san: x.san })) : [];
      m.variations = [optimal.length ? optimal : [{ san: j.best.san }]];
    }
    moves.push(m);
  }
  const name = { w: 'White', b: 'Black' };
  const tags = [
    ['Event', 'Triodex training'],
    ['Site', location.host],
    ['Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.')],
    ['Round', '-'],
    ['White', state.user === 'w' ? 'Player' : 'Triodex'],
    ['Black', state.user === 'b' ? 'Player' : 'Triodex'],
    ['Result', state.over.result],
    ['Variant', 'Antichess'],
    ['SetUp', '1'],
    ['FEN', state.start],
    ['Annotator', 'Triodex'],
  ];
  const d = state.drawn;
  const comment = `${name[d.side]} to move: ${resultWords({ category: d.category, dtw: d.dtw })} with best play. ` +
    `${d.ending}, position ${d.index + 1} of ${d.count}, seed ${d.seed}`;
  return writePgn({ tags, fen: state.start, moves, result: state.over.result, comment });
}

function takeBack() {
  let i = state.plies.length - 1;
  while (i >= 0 && state.plies[i].by !== 'user') i--;
  if (i < 0) return;
  const { fen, san } = state.plies[i];
  state.plies.length = i;
  state.over = null;
  state.busy = false;
  const ticket = ++state.ticket;
  $('final').hidden = true;
  delete document.body.dataset.pgn;
  $('verdict').textContent = `${san} taken back.`;
  $('verdict').className = '';
  $('verdict').dataset.mark = 'taken-back';
  showBestOffer(null);
  showPosition(fen, ticket);
}

function render() {
  if (!state.drawn) return;
  const pos = parseFen(state.fen);
  const yours = pos.turn === state.user && !state.over && !state.busy;
  const last = state.plies[state.plies.length - 1];
  board.set({
    fen: placementFen(pos),
    orientation: state.orientation,
    turnColor: pos.turn === 'w' ? 'white' : 'black',
    lastMove: last ? [last.uci.slice(0, 2), last.uci.slice(2, 4)] : undefined,
    movable: { color: yours ? (state.user === 'w' ? 'white' : 'black') : undefined, dests: yours ? destsOf(state.answer.moves) : new Map() },
  });
  $('pieces-text').textContent = piecesText(pos);
  const d = state.drawn;
  const goal = { win: 'Win', draw: 'Hold the draw', loss: 'Resist as long as you can' }[d.category];
  let task = `You play ${colourName(state.user)}. ${goal}: ${resultWords({ category: d.category, dtw: d.dtw })} with best play from the start. `;
  // The result promised, thrown away: the task says what is left of it.
  const now = yours ? state.answer.category : null;
  if (now && rank[now] < rank[d.category]) {
    const gone = d.category === 'win' ? 'The win is gone' : 'The draw is gone';
    task = `You play ${colourName(state.user)}. ${gone}: ${resultWords({ category: now, dtw: state.answer.dtw })} with best play now. Take back (T) to try again, or play on. `;
  }
  $('task').textContent = task + (state.over ? 'The game is over.' : yours ? 'Your move.' : 'The database is replying…');
  delete $('task').dataset.waiting;
  renderPlayed();
  const spoiledLast = state.plies.slice().reverse().find((p) => p.by === 'user');
  $('takeback').disabled = !state.plies.some((p) => p.by === 'user');
  $('takeback').classList.toggle('urgent', Boolean(spoiledLast && spoiledLast.judgement.spoiled));
  $('move-input').disabled = !yours;
  $('stop').disabled = Boolean(state.over);
  $('open-board').href = '/?fen=' + state.start.replace(/ /g, '_');
  document.body.dataset.fen = state.fen;
  document.body.dataset.ready = yours || state.over ? 'yes' : 'no';
  requestAnimationFrame(() => performance.mark('triodex-train-drawn', { detail: state.fen }));
}

function renderPlayed() {
  const list = $('played');
  list.replaceChildren();
  const start = parseFen(state.start);
  let number = start.fullmove;
  let turn = start.turn;
  state.plies.forEach((p, i) => {
    if (turn === 'w' || i === 0) {
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = turn === 'w' ? `${number}.` : `${number}...`;
      list.append(label);
    }
    const span = document.createElement('span');
    span.className = 'ply ' + (p.by === 'database' ? 'database' : p.judgement.spoiled ? 'spoiled' : p.judgement.optimal ? 'best' : 'slower');
    span.textContent = p.san + (p.by === 'user' && !p.judgement.optimal ? (p.judgement.spoiled ? '??' : '?') : '');
    span.dataset.uci = p.uci;
    span.dataset.by = p.by;
    if (p.by === 'user') span.title = verdictOf(p.judgement, p.san).text;
    list.append(span);
    if (turn === 'b') number += 1;
    turn = other(turn);
  });
}

function downloadPgn() {
  const blob = new Blob([$('pgn').value], { type: 'application/x-chess-pgn' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = `triodex-training-${state.drawn.ending}-${state.drawn.seed}.pgn`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// A typed move: its UCI, or its SAN with or without the capture sign.
function typedMove(text) {
  const plain = (s) => s.replace(/[x+#!?]/g, '');
  const typed = text.trim();
  return state.answer.moves.find((m) => m.uci === typed.toLowerCase() || plain(m.san) === plain(typed));
}

// Every ending the server reports, in its order; the choice made meanwhile kept.
async function loadEndings() {
  const reply = await getJson('/stats/endings');
  if (!reply.ok) return;
  const select = $('train-ending');
  const chosen = select.value;
  const options = [new Option('any', 'any')];
  const seen = new Set();
  for (const row of reply.body.endings) {
    if (seen.has(row.ending)) continue;
    seen.add(row.ending);
    options.push(new Option(setLabel(row.ending), row.ending));
  }
  select.replaceChildren(...options);
  select.value = seen.has(chosen) ? chosen : 'any';
  select.dataset.loaded = 'yes';
}

let seedTyped = false;
$('train-seed').addEventListener('input', () => { seedTyped = true; });
$('train-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const params = formParams();
  // A seed typed names its position; otherwise the server draws afresh.
  const seed = $('train-seed').value.trim();
  if (seedTyped && seed) {
    if (!/^\d+$/.test(seed) || Number(seed) > MAX_SEED) {
      showError(`seed "${seed}" is not a whole number from 0 to ${MAX_SEED}; "New position" again draws without it`, { typed: true });
      $('train-seed').setAttribute('aria-invalid', 'true');
      seedTyped = false;
      return;
    }
    params.set('seed', seed);
  }
  newGame(params);
});
$('move-form').addEventListener('submit', (event) => {
  event.preventDefault();
  if (!state.answer) return;
  const move = typedMove($('move-input').value);
  if (!move) {
    $('verdict').textContent = `"${$('move-input').value.trim()}" is not a legal move here.`;
    $('verdict').className = '';
    return;
  }
  $('move-input').value = '';
  userMove(move.uci);
});
$('takeback').addEventListener('click', takeBack);
$('show-best').addEventListener('click', revealBest);
$('stop').addEventListener('click', stopHere);
$('download-pgn').addEventListener('click', downloadPgn);
const flip = () => {
  state.orientation = state.orientation === 'white' ? 'black' : 'white';
  board.set({ orientation: state.orientation });
};
$('flip').addEventListener('click', flip);
document.addEventListener('keydown', (event) => {
  if (event.target.closest && event.target.closest('input, textarea, select')) return;
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  // A key does what its button does, and nothing while the button is disabled.
  const id = { t: 'takeback', f: 'flip', n: 'new-position' }[event.key];
  if (!id) return;
  event.preventDefault();
  if (!$(id).disabled) $(id).click();
});

window.triodexTraining = { state };
const params = new URLSearchParams(location.search);
fillForm(params);
const startParams = new URLSearchParams();
for (const field of [...KIND_FIELDS, 'seed']) if (params.get(field)) startParams.set(field, params.get(field));
if (!startParams.has('side')) startParams.set('side', DEFAULTS.side);
if (!startParams.has('result')) startParams.set('result', DEFAULTS.result);
loadEndings();
newGame(startParams);
