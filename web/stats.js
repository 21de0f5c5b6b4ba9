// The statistics of the current ending from /stats: the win/draw/loss
// shares, a histogram of wins and losses by length, the longest of each.
import { men, endingName, parseFen, ourNotation } from './position.js';

const TURN_NAME = { w: 'White', b: 'Black' };
const cache = new Map();
let shownFor = '';

// The API's figures in the page's terms: counts and lengths by result for
// the side to move. Pawnless endings count lengths in moves, as the
// console's complete analysis does (a win by immediate capture is a win in
// 1); sets with a pawn in plies, the depth to win (a side without a move
// wins in 0).
export function summarise(body) {
  const t = body.totals;
  const unit = body.unit === 'plies' ? 'plies' : 'moves';
  const byLength = new Map();
  const at = (length) => {
    if (!byLength.has(length)) byLength.set(length, { length, wins: 0, losses: 0 });
    return byLength.get(length);
  };
  // A row is [length, count] or, for the endings walked in two passes,
  // [length, count, count].
  const sum = (counts) => counts.reduce((a, b) => a + b, 0);
  for (const [length, ...counts] of body.by_length.wins) at(length).wins += sum(counts);
  for (const [length, ...counts] of body.by_length.losses) at(length).losses += sum(counts);
  const counts = unit === 'plies'
    ? { win: t.wins, draw: t.draws, loss: t.losses }
    : {
      win: t.wins_1 + t.wins_2 + t.wins_3_plus,
      draw: t.draws_1 + t.draws_2_plus,
      loss: t.losses_1 + t.losses_2 + t.losses_3_plus,
    };
  return {
    unit,
    positions: t.total,
    counts,
    shares: body.shares,
    longestLength: { win: body.max_win, loss: body.max_loss },
    lengths: [...byLength.values()].sort((a, b) => a.length - b.length),
    longest: { win: body.longest_wins, loss: body.longest_losses },
  };
}

const lengthWords = (n, unit) => `${n} ${n !== 1 ? unit : unit === 'plies' ? 'ply' : 'move'}`;

function getStats(ending, side) {
  const key = `${ending}&side=${side}`;
  if (!cache.has(key)) {
    cache.set(key, fetch(`/stats?ending=${ending}&side=${side}`).then(async (response) => {
      const body = await response.json().catch(() => ({}));
      if (!response.ok) {
        cache.delete(key);
        throw new Error(body.error || `the server answered ${response.status}`);
      }
      return summarise(body);
    }));
  }
  return cache.get(key);
}

export async function renderStats(container, pos, setFen) {
  const { white, black } = men(pos);
  // Pawnless: the console's endings of one White man against two Black men;
  // with a pawn, any set of the pawn file.
  const pawns = white.concat(black).some((m) => m.man === 'P');
  if (!pawns && (white.length !== 1 || black.length !== 2)) {
    container.replaceChildren(note('Statistics are for one White man against two Black men, or for any set with a pawn.'));
    shownFor = '';
    return;
  }
  const ending = endingName(pos);
  const side = container.dataset.side || pos.turn;
  const key = `${ending}|${side}`;
  if (key === shownFor && container.childElementCount) return;
  shownFor = key;
  let stats;
  try {
    stats = await getStats(ending, side);
  } catch (error) {
    container.replaceChildren(note(`Statistics of ${ending}: ${error.message}`));
    return;
  }
  if (shownFor !== key) return;
  container.replaceChildren();
  container.dataset.ending = ending;

  const heading = document.createElement('p');
  heading.append(`${white.map((m) => m.man).join('+')} v ${black.map((m) => m.man).join('+')}, ${TURN_NAME[side]} to move: ${stats.positions} positions.`);
  const choice = document.createElement('span');
  choice.className = 'side-choice';
  for (const s of ['w', 'b']) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `${TURN_NAME[s]} to move`;
    button.setAttribute('aria-pressed', String(s === side));
    button.addEventListener('click', () => {
      container.dataset.side = s;
      renderStats(container, pos, setFen);
    });
    choice.append(button);
  }
  heading.append(choice);
  container.append(heading);

  const winner = { win: side, loss: side === 'w' ? 'b' : 'w' };
  container.append(sharesBar(stats, side), countsTable(stats, side));
  container.append(histogram(stats.lengths, winner, stats.unit));
  container.append(longestLists(stats, side, winner));
}

function sharesBar(stats, side) {
  const bar = document.createElement('div');
  bar.className = 'shares';
  bar.setAttribute('role', 'img');
  const parts = [
    ['win', `var(--${side === 'w' ? 'white' : 'black'}-wins)`],
    ['draw', 'var(--draw)'],
    ['loss', `var(--${side === 'w' ? 'black' : 'white'}-wins)`],
  ];
  const words = [];
  for (const [kind, colour] of parts) {
    const share = stats.shares[kind];
    const span = document.createElement('span');
    span.style.width = `${(share * 100).toFixed(3)}%`;
    span.style.background = colour;
    span.textContent = share >= 0.06 ? `${(share * 100).toFixed(1)}%` : '';
    span.dataset.kind = kind;
    bar.append(span);
    words.push(`${kind} ${(share * 100).toFixed(1)}%`);
  }
  bar.setAttribute('aria-label', words.join(', '));
  return bar;
}

function countsTable(stats, side) {
  const table = document.createElement('table');
  table.className = 'stats-table';
  table.innerHTML = `<thead><tr><th>for the side to move</th><th>positions</th><th>share</th><th>longest (${stats.unit})</th></tr></thead>`;
  const body = document.createElement('tbody');
  const rows = [
    ['win', `${TURN_NAME[side]} wins`, stats.longestLength.win],
    ['draw', 'draw', null],
    ['loss', `${TURN_NAME[side]} loses`, stats.longestLength.loss],
  ];
  for (const [kind, text, longest] of rows) {
    const tr = document.createElement('tr');
    tr.dataset.kind = kind;
    const cells = [text, String(stats.counts[kind]), `${(stats.shares[kind] * 100).toFixed(2)}%`, longest ? String(longest) : ''];
    for (const c of cells) {
      const td = document.createElement('td');
      td.textContent = c;
      tr.append(td);
    }
    body.append(tr);
  }
  table.append(body);
  return table;
}

// Wins above the axis, losses below, one column a length (in moves or
// plies). Heights are logarithmic: immediate captures outnumber the long
// wins by thousands, and the long ones are what a player looks for. Each bar
// carries its count.
function histogram(lengths, winner, unit) {
  const NS = 'http://www.w3.org/2000/svg';
  // Moves count from 1; plies from 0, a side without a move.
  const first = unit === 'plies' ? 0 : 1;
  const longest = lengths.reduce((m, l) => Math.max(m, l.length), first);
  const columns = longest - first + 1;
  const most = lengths.reduce((m, l) => Math.max(m, l.wins, l.losses), 1);
  const left = 8;
  const step = Math.min(48, 840 / columns);
  const width = left + step * columns + 8;
  const half = 100;
  const axis = half + 16;
  const height = (count) => Math.max(2, (Math.log10(1 + count) / Math.log10(1 + most)) * half);
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('viewBox', `0 0 ${width.toFixed(0)} ${2 * half + 64}`);
  svg.setAttribute('class', 'histogram');
  svg.style.maxWidth = `${Math.max(320, width).toFixed(0)}px`;
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', `Positions by length in ${unit}: wins above the line, losses below, heights on a logarithmic scale`);
  const add = (name, attrs, text, parent = svg) => {
    const el = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
    if (text !== undefined) el.textContent = text;
    parent.append(el);
    return el;
  };
  add('line', { x1: left, y1: axis, x2: width - 8, y2: axis, stroke: '#999' });
  for (const l of lengths) {
    const x = left + (l.length - first) * step;
    const middle = (x + step / 2).toFixed(1);
    for (const [kind, count] of [['win', l.wins], ['loss', l.losses]]) {
      if (!count) continue;
      const h = height(count);
      const bar = add('rect', {
        x: (x + 1).toFixed(2), width: Math.max(1, step - 2).toFixed(2),
        y: (kind === 'win' ? axis - h : axis).toFixed(2), height: h.toFixed(2),
        fill: `var(--${winner[kind] === 'w' ? 'white' : 'black'}-wins)`,
        'data-kind': kind, [`data-${unit}`]: l.length, 'data-count': count,
      });
      add('title', {}, `${count} ${kind === 'win' ? 'wins' : 'losses'} in ${lengthWords(l.length, unit)}`, bar);
      if (step >= 22) {
        add('text', { x: middle, y: (kind === 'win' ? axis - h - 3 : axis + h + 10).toFixed(1), 'text-anchor': 'middle' }, String(count));
      }
    }
    add('text', { x: middle, y: 2 * half + 44, 'text-anchor': 'middle' }, String(l.length));
  }
  add('text', { x: left, y: 2 * half + 60 }, unit === 'plies'
    ? 'length in plies, the depth to win (a side without a move wins in 0); heights logarithmic'
    : 'length in moves, as the console counts them (a win by immediate capture: 1); heights logarithmic');
  return svg;
}

function longestLists(stats, side, winner) {
  const box = document.createElement('div');
  for (const [kind, title] of [['win', 'Longest wins'], ['loss', 'Longest losses']]) {
    const list = stats.longest[kind];
    const heading = document.createElement('h3');
    const length = stats.longestLength[kind];
    heading.textContent = list.count
      ? `${title} for ${TURN_NAME[side]} to move, ${lengthWords(length, stats.unit)}: ${list.count} ${list.count === 1 ? 'position' : 'positions'}`
      : `${title} for ${TURN_NAME[side]} to move: none`;
    box.append(heading);
    if (!list.fens.length) continue;
    const items = document.createElement('ol');
    items.className = 'longest';
    for (const fen of list.fens) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = '/?fen=' + fen.replace(/ /g, '_');
      link.dataset.fen = fen;
      link.textContent = ourNotation(parseFen(fen)) || fen;
      link.className = `wins-${winner[kind]}`;
      item.append(link);
      items.append(item);
    }
    box.append(items);
    if (list.count > list.fens.length) box.append(note(`The first ${list.fens.length} of ${list.count} are listed.`));
  }
  return box;
}

function note(text) {
  const p = document.createElement('p');
  p.className = 'note';
  p.textContent = text;
  return p;
}
