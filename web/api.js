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
// A position a person typed or linked: /antichess/setup answers 200 with the
// status inside, so that a refused position is no failed request in the
// browser's console. The same {ok, status, body} as getJson.
export async function setupAnswerOf(fen) {
  if (answers.has(fen)) return answers.get(fen);
  const reply = await getJson('/antichess/setup?fen=' + encodeURIComponent(fen));
  if (!reply.ok) return reply;
  const { status, answer } = reply.body;
  const result = { ok: status === 200, status, body: answer };
  if (result.ok) answers.set(fen, Promise.resolve(result));
  return result;
}

// An answer already in hand (the reply that accepted a position set up).
export function rememberAnswer(fen, reply) {
  answers.set(fen, Promise.resolve(reply));
}

// A result for the side to move (or the mover) as the colours name it:
// good for it, draw, bad for it.
export const toneOf = (category) => (category === 'win' ? 'good' : category === 'loss' ? 'bad' : 'draw');

// Who wins, from the side to move's result; a game already over says why.
export function describe(answer, turn) {
  const mover = colourName(turn);
  const opponent = colourName(other(turn));
  if (answer.variant_win) return { winner: turn, text: answer.stalemate ? `${mover} has no legal move and has won` : `${mover} has no men left and has won` };
  if (answer.variant_loss) return { winner: other(turn), text: `${opponent} has no men left and has won` };
  if (answer.category === 'draw') return { winner: null, text: 'Draw with best play' };
  const winner = answer.category === 'win' ? turn : other(turn);
  // Positions with a pawn have no capture distance (null).
  const capture = answer.capture_plies === null ? '' : `; next capture in ${plies(answer.capture_plies)}`;
  return { winner, text: `${colourName(winner)} wins in ${plies(answer.dtw)} (DTW)${capture}` };
}

export const plies = (n) => `${Math.abs(n)} ${Math.abs(n) === 1 ? 'ply' : 'plies'}`;
