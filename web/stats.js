// The statistics of the current ending from /stats: the win/draw/loss
// shares, a histogram of wins and losses by length, the longest of each.
import { men, endingName, parseFen, ourNotation } from './position.js';

const TURN_NAME = { w: 'White', b: 'Black' };
const cache = new Map();
let shownFor = '';

function getStats(ending, side) {
  const key = `${ending}&side=${side}`;
  if (!cache.has(key)) {
    cache.set(key, fetch(`/stats?ending=${ending}&side=${side}`).then(async (response) => {
      const body = await response.json().catch(() => ({}));
      if (!response.ok) {
        cache.delete(key);
        throw new Error(body.error || `the server answered ${response.status}`);
      }
      return body;
    }));
  }
  return cache.get(key);
}

export async function renderStats(container, pos, setFen) {
  const { white, black } = men(pos);
  if (white.length !== 1 || black.length !== 2 || white.concat(black).some((m) => m.man === 'P')) {
    container.replaceChildren(note('Statistics are for one White man against two Black men.'));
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
  heading.append(`${white[0].man} v ${black.map((m) => m.man).join('+')}, ${TURN_NAME[side]} to move: ${stats.positions} positions.`);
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
  container.append(histogram(stats.lengths, winner));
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
  table.innerHTML = '<thead><tr><th>for the side to move</th><th>positions</th><th>share</th><th>longest (plies)</th></tr></thead>';
  const body = document.createElement('tbody');
  const rows = [
    ['win', `${TURN_NAME[side]} wins`, stats.longest_win],
    ['draw', 'draw', null],
    ['loss', `${TURN_NAME[side]} loses`, stats.longest_loss],
  ];
  for (const [kind, text, longest] of rows) {
    const tr = document.createElement('tr');
    tr.dataset.kind = kind;
    const cells = [text, String(stats.counts[kind]), `${(stats.shares[kind] * 100).toFixed(2)}%`, longest ? String(longest.dtw) : ''];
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

// Wins above the axis, losses below, one column a length in plies.
function histogram(lengths, winner) {
  const NS = 'http://www.w3.org/2000/svg';
  const longest = lengths.reduce((m, l) => Math.max(m, l.plies), 1);
  const most = lengths.reduce((m, l) => Math.max(m, l.wins, l.losses), 1);
  const width = 860;
  const half = 110;
  const left = 40;
  const step = (width - left - 10) / longest;
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('viewBox', `0 0 ${width} ${2 * half + 40}`);
  svg.setAttribute('class', 'histogram');
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', 'Positions by length in plies: wins above the line, losses below');
  const add = (name, attrs, text) => {
    const el = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
    if (text !== undefined) el.textContent = text;
    svg.append(el);
    return el;
  };
  const axis = half + 10;
  add('line', { x1: left, y1: axis, x2: width - 10, y2: axis, stroke: '#999' });
  add('text', { x: 0, y: 20 }, `${most}`);
  add('text', { x: 0, y: axis + 4 }, '0');
  add('text', { x: 0, y: 2 * half + 8 }, `${most}`);
  add('text', { x: left, y: 2 * half + 35 }, 'plies to the end (DTW)');
  for (const l of lengths) {
    const x = left + (l.plies - 1) * step;
    for (const [kind, count] of [['win', l.wins], ['loss', l.losses]]) {
      if (!count) continue;
      const h = Math.max(1, (count / most) * half);
      const bar = add('rect', {
        x: x.toFixed(2), width: Math.max(1, step - 1).toFixed(2),
        y: (kind === 'win' ? axis - h : axis).toFixed(2), height: h.toFixed(2),
        fill: `var(--${winner[kind] === 'w' ? 'white' : 'black'}-wins)`,
        'data-kind': kind, 'data-plies': l.plies, 'data-count': count,
      });
      const title = document.createElementNS(NS, 'title');
      title.textContent = `${count} ${kind === 'win' ? 'wins' : 'losses'} in ${l.plies} plies`;
      bar.append(title);
    }
  }
  for (let p = 10; p <= longest; p += 10) add('text', { x: left + (p - 1) * step, y: 2 * half + 22 }, String(p));
  return svg;
}

function longestLists(stats, side, winner) {
  const box = document.createElement('div');
  for (const [kind, title] of [['win', 'Longest wins'], ['loss', 'Longest losses']]) {
    const fens = (stats.longest[kind] || []);
    const heading = document.createElement('h3');
    heading.textContent = `${title} for ${TURN_NAME[side]} to move` + (fens.length ? '' : ': none');
    box.append(heading);
    if (!fens.length) continue;
    const list = document.createElement('ol');
    list.className = 'longest';
    for (const fen of fens) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = '/?fen=' + fen.replace(/ /g, '_');
      link.dataset.fen = fen;
      link.textContent = ourNotation(parseFen(fen)) || fen;
      link.className = `wins-${winner[kind]}`;
      item.append(link);
      list.append(item);
    }
    box.append(list);
  }
  return box;
}

function note(text) {
  const p = document.createElement('p');
  p.className = 'note';
  p.textContent = text;
  return p;
}
