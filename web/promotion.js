// A man moved on the board becomes one of the API's moves. A pawn that
// reaches the last rank has five (it may become a king in Losing Chess): a
// small chooser over the board names them, each with its result, and the
// one clicked is played; Escape or a click beside it takes the move back.

const CHOICES = [['q', 'queen'], ['r', 'rook'], ['b', 'bishop'], ['n', 'knight'], ['k', 'king']];
const TURN_NAME = { w: 'White', b: 'Black' };

// The result of a move for its mover, in words, from the answer after it.
function resultAfter(m, turn) {
  const other = turn === 'w' ? 'b' : 'w';
  if (m.category === 'draw') return 'draw';
  const winner = m.category === 'loss' ? turn : other;
  return `${TURN_NAME[winner]} wins in ${Math.abs(m.dtw)} ${Math.abs(m.dtw) === 1 ? 'ply' : 'plies'}`;
}

// Resolves with the UCI of the move from `from` to `to`, asking which man a
// promotion makes; null when there is none or the choice is put off.
// `frame` holds the board, `orientation` is chessground's, `turn` w or b.
export function pickMove(moves, from, to, { frame, orientation, turn }) {
  const matching = moves.filter((m) => m.uci.slice(0, 4) === from + to);
  if (matching.length <= 1) return Promise.resolve(matching.length ? matching[0].uci : null);
  return new Promise((resolve) => {
    const previous = document.activeElement;
    const backdrop = document.createElement('div');
    backdrop.className = 'promotion-backdrop';
    const chooser = document.createElement('div');
    // The board's class, so that chessground's pieces are drawn here too.
    chooser.className = 'promotion cg-wrap';
    chooser.setAttribute('role', 'dialog');
    chooser.setAttribute('aria-label', `Promote the pawn on ${to} to`);
    // A column on the file of the square reached, from the board's edge
    // inwards, as on the board itself.
    const file = to.charCodeAt(0) - 97;
    const column = orientation === 'white' ? file : 7 - file;
    const atTop = (to[1] === '8') === (orientation === 'white');
    chooser.style.left = `${column * 12.5}%`;
    chooser.style[atTop ? 'top' : 'bottom'] = '0';
    chooser.classList.add(atTop ? 'from-top' : 'from-bottom');

    const finish = (uci) => {
      document.removeEventListener('keydown', onKey, true);
      backdrop.remove();
      chooser.remove();
      if (previous && previous.focus) previous.focus();
      resolve(uci);
    };
    // The page's keys wait until the choice is made; Tab, Enter and Space
    // work the chooser's buttons as usual.
    const onKey = (event) => {
      event.stopPropagation();
      if (event.key !== 'Escape') return;
      event.preventDefault();
      finish(null);
    };
    for (const [letter, name] of CHOICES) {
      const move = matching.find((m) => m.uci.slice(4) === letter);
      if (!move) continue;
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.uci = move.uci;
      button.dataset.promotion = letter;
      button.title = `${move.san}: ${resultAfter(move, turn)}`;
      button.setAttribute('aria-label', button.title);
      const piece = document.createElement('piece');
      piece.className = `${name} ${turn === 'w' ? 'white' : 'black'}`;
      button.append(piece);
      button.addEventListener('click', () => finish(move.uci));
      chooser.append(button);
    }
    backdrop.addEventListener('click', () => finish(null));
    document.addEventListener('keydown', onKey, true);
    frame.append(backdrop, chooser);
    chooser.querySelector('button').focus();
  });
}
