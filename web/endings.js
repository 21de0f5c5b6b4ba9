// The index of endings: every row of /stats/endings (a material set and a
// side to move) in one table, sortable by each column, filtered by the men.
import { getJson, colourName } from './api.js';
import { setLabel } from './position.js';

const $ = (id) => document.getElementById(id);
const MEN = 'KNBRQP';

const percent = (share) => `${(share * 100).toFixed(1)}%`;
const addressOf = (fen) => '/?fen=' + fen.trim().replace(/ /g, '_');
const menCount = (row) => row.white.length + row.black.length;

// Each column: its heading, the value it sorts by, and its cell. Numbers
// sort largest first on the first click; names from the start of the order.
const COLUMNS = [
  { key: 'ending', title: 'Ending', text: true, value: (r) => r.order, cell: endingCell },
  { key: 'side', title: 'To move', text: true, value: (r) => r.side, cell: sideCell },
  { key: 'positions', title: 'Positions (classes)', value: (r) => r.positions, cell: (r) => r.positions.toLocaleString('en') },
  { key: 'bar', title: 'Wins, draws, losses', value: null, cell: sharesBar },
  { key: 'win', title: 'Wins', value: (r) => r.shares.win, cell: (r) => percent(r.shares.win), raw: (r) => r.shares.win },
  { key: 'draw', title: 'Draws', value: (r) => r.shares.draw, cell: (r) => percent(r.shares.draw), raw: (r) => r.shares.draw },
  { key: 'loss', title: 'Losses', value: (r) => r.shares.loss, cell: (r) => percent(r.shares.loss), raw: (r) => r.shares.loss },
  { key: 'longest_win', title: 'Longest win (plies)', value: (r) => plies(r.longest_win), cell: (r) => longestCell(r.longest_win, 'good') },
  { key: 'longest_loss', title: 'Longest loss (plies)', value: (r) => plies(r.longest_loss), cell: (r) => longestCell(r.longest_loss, 'bad') },
  { key: 'longest_capture', title: 'Longest capture distance (plies)', value: (r) => plies(r.longest_capture), cell: (r) => longestCell(r.longest_capture, null) },
  { key: 'train', title: 'Train', value: null, cell: trainCell },
];
const plies = (longest) => (longest ? longest.plies : 0);

const state = { rows: [], sort: null, descending: false };

function endingCell(row) {
  const span = document.createElement('span');
  span.className = 'ending-name';
  span.textContent = setLabel(row.ending);
  return span;
}

// "White", or "W" where the window is narrow.
function sideCell(row) {
  const span = document.createElement('span');
  const long = document.createElement('span');
  long.className = 'long';
  long.textContent = colourName(row.side);
  const short = document.createElement('span');
  short.className = 'short';
  short.textContent = row.side.toUpperCase();
  short.title = colourName(row.side);
  span.append(long, short);
  return span;
}

function sharesBar(row) {
  const bar = document.createElement('span');
  bar.className = 'shares mini';
  bar.setAttribute('role', 'img');
  const words = [];
  for (const kind of ['win', 'draw', 'loss']) {
    const part = document.createElement('span');
    part.style.width = `${(row.shares[kind] * 100).toFixed(3)}%`;
    part.style.background = kind === 'draw' ? 'var(--draw)' : kind === 'win' ? 'var(--good)' : 'var(--bad)';
    bar.append(part);
    words.push(`${kind} ${percent(row.shares[kind])}`);
  }
  bar.setAttribute('aria-label', words.join(', '));
  return bar;
}

// The number of plies as a link that opens its position on the board,
// coloured for the side to move.
function longestCell(longest, tone) {
  if (!longest) return '–';
  const link = document.createElement('a');
  link.href = addressOf(longest.fen);
  link.textContent = String(longest.plies);
  link.title = longest.fen;
  link.dataset.fen = longest.fen;
  if (tone) link.className = tone;
  return link;
}

function trainCell(row) {
  const link = document.createElement('a');
  // The side to move plays the result with the longer lines (to win where
  // its wins are as long as its losses), from positions near the longest of
  // them, as the training's hard level draws them.
  const win = plies(row.longest_win);
  const loss = plies(row.longest_loss);
  const result = win && win >= loss ? 'win' : loss ? 'loss' : 'draw';
  link.href = `/train?ending=${row.ending}&side=${row.side}&result=${result}&level=hard`;
  link.textContent = 'train';
  link.setAttribute('aria-label', `Train ${setLabel(row.ending)}, ${colourName(row.side)} to move, hard`);
  return link;
}

// "K v .." White's men then Black's, "." any man; without "v", men that take
// part on either side. Men of one side match in any order.
export function matchesMen(row, pattern) {
  const text = pattern.replace(/\s+/g, '').toUpperCase();
  if (!text) return true;
  if (![...text].every((c) => c === '.' || c === 'V' || MEN.includes(c))) return false;
  const fits = (wanted, men) => {
    const left = [...men];
    for (const c of [...wanted].filter((x) => x !== '.')) {
      const i = left.indexOf(c);
      if (i < 0) return false;
      left.splice(i, 1);
    }
    return true;
  };
  if (text.includes('V')) {
    const [white, black = '', ...rest] = text.split('V');
    if (rest.length) return false;
    return white.length === row.white.length && black.length === row.black.length &&
      fits(white, row.white) && fits(black, row.black);
  }
  return text.length <= menCount(row) && fits(text, row.white + row.black);
}

function filtered() {
  const men = $('filter-men').value;
  const pawns = $('filter-pawns').value;
  const side = $('filter-side').value;
  return state.rows.filter((r) => matchesMen(r, men) &&
    (pawns === 'any' || (pawns === 'with') === r.pawns) &&
    (side === 'any' || side === r.side));
}

function sorted(rows) {
  const column = COLUMNS.find((c) => c.key === state.sort);
  if (!column) return rows;
  const sign = state.descending ? -1 : 1;
  // A stable sort: rows of equal value keep the server's order.
  return rows.map((r, i) => [r, i]).sort(([a, i], [b, j]) => {
    const x = column.value(a);
    const y = column.value(b);
    return (x < y ? -sign : x > y ? sign : 0) || i - j;
  }).map(([r]) => r);
}

function renderHead() {
  const tr = document.querySelector('#endings thead tr');
  tr.replaceChildren();
  for (const column of COLUMNS) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.dataset.key = column.key;
    if (!column.value) {
      th.textContent = column.title;
    } else {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = column.title;
      button.addEventListener('click', () => sortBy(column));
      th.append(button);
      th.setAttribute('aria-sort', state.sort !== column.key ? 'none' : state.descending ? 'descending' : 'ascending');
    }
    tr.append(th);
  }
}

function sortBy(column) {
  if (state.sort === column.key) state.descending = !state.descending;
  else {
    state.sort = column.key;
    state.descending = !column.text;
  }
  render();
}

function render() {
  renderHead();
  const rows = sorted(filtered());
  const body = document.querySelector('#endings tbody');
  const fragment = document.createDocumentFragment();
  for (const row of rows) {
    const tr = document.createElement('tr');
    tr.dataset.ending = row.ending;
    tr.dataset.side = row.side;
    for (const column of COLUMNS) {
      const td = document.createElement(column.key === 'ending' ? 'th' : 'td');
      if (column.key === 'ending') td.scope = 'row';
      td.dataset.key = column.key;
      if (column.raw) td.dataset.value = String(column.raw(row));
      td.append(column.cell(row));
      tr.append(td);
    }
    fragment.append(tr);
  }
  body.replaceChildren(fragment);
  $('row-count').textContent = `${rows.length} of ${state.rows.length} rows`;
  saveAddress();
  document.body.dataset.rows = String(rows.length);
  requestAnimationFrame(() => performance.mark('triodex-index-drawn', { detail: rows.length }));
}

// The filters and the order in the address, so that a link keeps them.
function saveAddress() {
  const params = new URLSearchParams();
  if ($('filter-men').value.trim()) params.set('men', $('filter-men').value.trim());
  if ($('filter-pawns').value !== 'any') params.set('pawns', $('filter-pawns').value);
  if ($('filter-side').value !== 'any') params.set('side', $('filter-side').value);
  if (state.sort) params.set('sort', (state.descending ? '-' : '') + state.sort);
  const search = params.toString();
  const url = location.pathname + (search ? '?' + search : '');
  if (url !== location.pathname + location.search) history.replaceState(null, '', url);
}

function loadAddress() {
  const params = new URLSearchParams(location.search);
  $('filter-men').value = params.get('men') || '';
  for (const id of ['pawns', 'side']) {
    const value = params.get(id);
    if (value && [...$(`filter-${id}`).options].some((o) => o.value === value)) $(`filter-${id}`).value = value;
  }
  const sort = params.get('sort') || '';
  const key = sort.replace(/^-/, '');
  if (COLUMNS.some((c) => c.key === key && c.value)) {
    state.sort = key;
    state.descending = sort.startsWith('-');
  }
}

async function start() {
  loadAddress();
  renderHead();
  const reply = await getJson('/stats/endings');
  if (!reply.ok) {
    $('index-error').textContent = `The index could not be read: ${reply.body.error || reply.status}`;
    return;
  }
  // The server's order of endings (fewer men first, then by the men) is the
  // order of the names.
  state.rows = reply.body.endings.map((r, order) => ({ ...r, order }));
  render();
}

for (const id of ['filter-men', 'filter-pawns', 'filter-side']) $(id).addEventListener('input', render);
$('filters').addEventListener('submit', (event) => event.preventDefault());
start();
