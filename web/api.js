// The local API as the pages use it: JSON requests that never throw, answers
// of positions asked once each, and the result of an answer in words.

export const colourName = (turn) => (turn === 'w' ? 'White' : 'Black');
export const other = (turn) => (turn === 'w' ? 'b' : 'w');

// {ok, status, body}; a body that is no JSON becomes an error object.
export async function getJson(path) {
  const response = await fetch(path);
  let body = null;
  try {
    body = await response.json();
  } catch {
    body = { error: `the server answered ${response.status} without JSON` };
  }
  return { ok: response.ok, status: response.status, body };
}

// Answers by FEN: stepping back and forth through a line asks the server once.
const answers = new Map();
export function answerOf(fen) {
  if (!answers.has(fen)) {
    const request = getJson('/antichess?strict=1&fen=' + encodeURIComponent(fen));
    answers.set(fen, request);
    request.then((r) => r.ok || answers.delete(fen), () => answers.delete(fen));
  }
  return answers.get(fen);
}
// An answer already in hand (the reply that accepted a position set up).
export function rememberAnswer(fen, reply) {
  answers.set(fen, Promise.resolve(reply));
}

// Who wins, from the side to move's result; a game already over says why.
export function describe(answer, turn) {
  const mover = colourName(turn);
  const opponent = colourName(other(turn));
  if (answer.variant_win) return { winner: turn, text: answer.stalemate ? `${mover} has no legal move and has won` : `${mover} has no men left and has won` };
  if (answer.variant_loss) return { winner: other(turn), text: `${opponent} has no men left and has won` };
  if (answer.category === 'draw') return { winner: null, text: 'Draw with best play' };
  const winner = answer.category === 'win' ? turn : other(turn);
  // Positions with a pawn have no capture distance (null).
  const capture = answer.dtc === null ? '' : `; next capture in ${plies(answer.dtc)}`;
  return { winner, text: `${colourName(winner)} wins in ${plies(answer.dtw)} (DTW)${capture}` };
}

export const plies = (n) => `${Math.abs(n)} ${Math.abs(n) === 1 ? 'ply' : 'plies'}`;
