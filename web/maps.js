// The "?" queries as pictures: 8x8 colour maps of results over the squares of
// one man, the other men where they stand, both sides to move side by side.
import { men, squareName, makeFen } from './position.js';

const TURN_NAME = { w: 'White', b: 'Black' };

// A cell's colour: the winner's hue, darker for shorter results.
export function shade(winner, plies, longest) {
  const t = longest > 1 ? Math.min(1, (plies - 1) / (longest - 1)) : 0;
  const hue = winner === 'w' ? 212 : 18;
  const lightness = Math.round(30 + 45 * t);
  return { background: `hsl(${hue} 58% ${lightness}%)`, ink: lightness > 58 ? '#1d1d1d' : '#fff' };
}

export function winnerOf(cell, turn) {
  if (!cell || cell.category === 'draw') return null;
  return cell.category === 'win' ? turn : turn === 'w' ? 'b' : 'w';
}

async function getBoard(query) {
  const response = await fetch('/board?' + query);
  const body = await response.json().catch(() => ({ error: `the server answered ${response.status}` }));
  if (!response.ok) throw new Error(body.error || `the server answered ${response.status}`);
  return body;
}

// A grid of the API (rank 8 first, each rank from file a) as 64 cells by
// square (a1 = 0), each {category, dtw} or null where a man of the query stands.
function cellsOf(grid) {
  const cells = new Array(64).fill(null);
  grid.forEach((row, r) => row.forEach((cell, c) => { cells[(7 - r) * 8 + c] = cell || null; }));
  return cells;
}

// The White man over every square: one answer holds both sides to move.
async function whiteMaps(query) {
  const body = await getBoard(query);
  return { w: cellsOf(body.white_to_move), b: cellsOf(body.black_to_move) };
}

// The second Black man over every square for the White man and the first
// Black man where they stand: of the API's 64 boards (one a square of the
// first Black man), the one of its square, for each side to move.
async function blackMaps(query, fixedSquare) {
  const sides = await Promise.all(['w', 'b'].map((side) => getBoard(`${query}&side=${side}`)));
  const pick = (body) => {
    const board = body.boards.find((b) => b.square === fixedSquare);
    if (!board) throw new Error(`no board for ${fixedSquare}`);
    return cellsOf(board.grid);
  };
  return { w: pick(sides[0]), b: pick(sides[1]) };
}

let shownFor = '';

export async function renderMaps(container, pos, setFen) {
  const { white, black } = men(pos);
  const key = makeFen(pos) + '|' + (container.dataset.moving || '2');
  if (key === shownFor && container.childElementCount) return;
  shownFor = key;
  container.replaceChildren();
  if (white.length !== 1 || black.length !== 2) {
    container.append(note('The maps are for one White man against two Black men.'));
    return;
  }
  const moving = container.dataset.moving === '1' ? 0 : 1;  // which Black man the second map moves
  const still = black[1 - moving];
  const name = (m) => m.man + squareName(m.square);
  const queries = [
    {
      id: 'white',
      title: `White ${white[0].man} on every square, Black ${name(black[0])} ${name(black[1])}`,
      query: `white=${white[0].man}&black=${name(black[0])},${name(black[1])}`,
      place: (square) => [{ man: white[0].man, square, colour: 'w' }, { ...black[0], colour: 'b' }, { ...black[1], colour: 'b' }],
      fixed: [{ ...black[0], colour: 'b' }, { ...black[1], colour: 'b' }],
      here: white[0].square,
      man: white[0].man,
    },
    {
      id: 'black',
      title: `Black ${black[moving].man} on every square, White ${name(white[0])}, Black ${name(still)}`,
      // The man that stays comes first: the API's boards are by its square.
      query: `white=${name(white[0])}&black=${still.man},${black[moving].man}`,
      fixedSquare: squareName(still.square),
      place: (square) => [{ ...white[0], colour: 'w' }, { ...still, colour: 'b' }, { man: black[moving].man, square, colour: 'b' }],
      fixed: [{ ...white[0], colour: 'w' }, { ...still, colour: 'b' }],
      here: black[moving].square,
      man: black[moving].man,
    },
  ];

  const chooser = document.createElement('p');
  chooser.className = 'side-choice';
  chooser.append('Second map moves: ');
  black.forEach((m, i) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `Black ${name(m)}`;
    button.setAttribute('aria-pressed', String(i === moving));
    button.addEventListener('click', () => {
      container.dataset.moving = String(i + 1);
      renderMaps(container, pos, setFen);
    });
    chooser.append(button);
  });

  const answers = await Promise.all(queries.map((q) =>
    (q.fixedSquare ? blackMaps(q.query, q.fixedSquare) : whiteMaps(q.query)).catch((error) => ({ error }))));
  if (shownFor !== key) return;
  let longest = 1;
  for (const maps of answers) {
    if (maps.error) continue;
    for (const turn of ['w', 'b']) for (const cell of maps[turn]) if (cell && cell.category !== 'draw') longest = Math.max(longest, Math.abs(cell.dtw));
  }
  const maps = document.createElement('div');
  maps.className = 'maps';
  queries.forEach((q, i) => {
    const cells = answers[i];
    if (cells.error) {
      maps.append(note(`${q.title}: ${cells.error.message || cells.error}`));
      return;
    }
    for (const turn of ['w', 'b']) maps.append(mapFigure(q, turn, cells[turn], longest, pos, setFen));
  });
  container.append(legend(longest), maps.firstChild ? maps : note('No maps'));
  container.append(chooser);
}

function mapFigure(q, turn, cells, longest, pos, setFen) {
  const figure = document.createElement('figure');
  figure.className = 'map';
  figure.dataset.map = `${q.id}-${turn}`;
  const caption = document.createElement('figcaption');
  caption.textContent = `${q.title}, ${TURN_NAME[turn]} to move`;
  const grid = document.createElement('div');
  grid.className = 'grid';
  grid.setAttribute('role', 'grid');
  grid.setAttribute('aria-label', caption.textContent);
  const fixedAt = new Map(q.fixed.map((m) => [m.square, m]));
  for (let rank = 7; rank >= 0; rank--) {
    grid.append(label(String(rank + 1)));
    for (let file = 0; file < 8; file++) {
      const square = rank * 8 + file;
      grid.append(cellButton(q, turn, square, cells[square], fixedAt.get(square), longest, pos, setFen));
    }
  }
  grid.append(label(''));
  for (const f of 'abcdefgh') grid.append(label(f));
  figure.append(caption, grid);
  return figure;
}

function cellButton(q, turn, square, cell, fixed, longest, pos, setFen) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'cell';
  button.dataset.square = squareName(square);
  if (fixed) {
    button.classList.add('man');
    button.textContent = fixed.colour === 'w' ? fixed.man : fixed.man.toLowerCase();
    button.title = `${TURN_NAME[fixed.colour]} ${fixed.man} stands on ${squareName(square)}`;
    button.tabIndex = -1;
    return button;
  }
  if (!cell) {
    button.classList.add('empty');
    // The API leaves out the first and last ranks of a pawn that moves.
    const backRank = q.man === 'P' && (square < 8 || square >= 56);
    button.title = `${squareName(square)}: ${backRank ? 'no pawn stands here' : 'no result'}`;
    button.tabIndex = -1;
    return button;
  }
  const winner = winnerOf(cell, turn);
  if (square === q.here && turn === pos.turn) button.classList.add('here');
  button.dataset.category = cell.category;
  button.dataset.dtw = String(cell.dtw);
  if (winner) {
    const { background, ink } = shade(winner, Math.abs(cell.dtw), longest);
    button.style.background = background;
    button.style.color = ink;
    button.textContent = String(Math.abs(cell.dtw));
  } else {
    button.classList.add('draw');
    button.textContent = '=';
  }
  const result = winner ? `${TURN_NAME[winner]} wins in ${Math.abs(cell.dtw)} plies` : 'draw';
  button.title = `${squareName(square)}, ${TURN_NAME[turn]} to move: ${result}`;
  button.setAttribute('aria-label', button.title);
  button.addEventListener('click', () => {
    const board = new Array(64).fill(null);
    for (const m of q.place(square)) board[m.square] = m.colour === 'w' ? m.man : m.man.toLowerCase();
    setFen(makeFen({ board, turn, castling: '-', ep: -1, halfmove: 0, fullmove: 1 }));
  });
  return button;
}

function legend(longest) {
  const box = document.createElement('div');
  box.className = 'legend';
  const ramp = (winner) => {
    const a = shade(winner, 1, longest).background;
    const b = shade(winner, longest, longest).background;
    const item = document.createElement('span');
    item.innerHTML = `${TURN_NAME[winner]} wins: 1 ply<span class="ramp" style="background: linear-gradient(to right, ${a}, ${b})"></span>${longest} plies`;
    return item;
  };
  const swatch = (cls, text) => {
    const item = document.createElement('span');
    item.innerHTML = `<span class="swatch ${cls}"></span>${text}`;
    return item;
  };
  box.append(ramp('w'), ramp('b'), swatch('cell draw', 'draw (=)'), swatch('cell empty', 'no result'), swatch('cell here', 'the current position'));
  const words = document.createElement('span');
  words.textContent = 'Numbers are plies to the end of the game (DTW). Click a square to set that position.';
  box.append(words);
  return box;
}

function label(text) {
  const span = document.createElement('span');
  span.className = 'label';
  span.textContent = text;
  return span;
}

function note(text) {
  const p = document.createElement('p');
  p.className = 'note';
  p.textContent = text;
  return p;
}
