// The C interface over the probe core: positions in and out through the FEN
// reader, so that a position given as bitboards or men is checked by the
// same rules as one given as text.
#include "triodex.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "probe/fen.h"
#include "probe/probe.h"
#include "probe/san.h"

// C callers see only the declaration of this type. The handle owns the prober, so deleting the
// handle in triodex_close also destroys the prober.
struct triodex_db {
  std::unique_ptr<triodex::probe::Prober> prober;
};

namespace {

using namespace triodex;

// Copies at most size - 1 bytes and ends them with a NUL, so "bad argument" in a buffer of 8
// becomes "bad arg". The status comes back unchanged, which lets every error path be a single
// return statement. A null or zero-sized buffer loses only the words, not the status.
int say(char* message, std::size_t size, int status, const std::string& text) {
  if (message != nullptr && size > 0) {
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
  }
  return status;
}

// The switch has no default, so a compiler can warn when a new kind is added. OUTSIDE breaks to
// the final return, which also gives the function a value on every path.
int status_of(probe::FenErrorKind kind) {
  switch (kind) {
    case probe::FenErrorKind::SYNTAX:
      return TRIODEX_ERR_FEN;
    case probe::FenErrorKind::IMPOSSIBLE:
      return TRIODEX_ERR_IMPOSSIBLE;
    case probe::FenErrorKind::OUTSIDE:
      break;
  }
  return TRIODEX_ERR_OUTSIDE;
}

// Both calls of read_fen take their options from here, so text and bitboards are held to the same
// limits.
probe::FenOptions our_endings() {
  probe::FenOptions options;
  options.pawns = true;
  return options;
}

// The position of the C struct, checked as its FEN would be.
int read_position(const triodex_position* in, Position& out, char* message,
                  std::size_t size) {
  // The cheap checks of the struct come first, because the board built below can hold only one man
  // per square and would hide any contradiction between the bitboards.
  if (in == nullptr) return say(message, size, TRIODEX_ERR_ARGUMENT, "no position given");
  if (in->side_to_move != TRIODEX_WHITE && in->side_to_move != TRIODEX_BLACK)
    return say(message, size, TRIODEX_ERR_ARGUMENT, "the side to move is neither 0 nor 1");
  if (in->ep_square < -1 || in->ep_square > 63)
    return say(message, size, TRIODEX_ERR_ARGUMENT, "the en passant square is not -1 or 0..63");
  if ((in->white & in->black) != 0)
    return say(message, size, TRIODEX_ERR_ARGUMENT, "a square is on both colours' boards");
  // The order must be that of the type codes 0..5, since the index into this array is stored as
  // the man's type below.
  const std::uint64_t types[] = {in->kings, in->knights, in->bishops,
                                 in->rooks, in->queens,  in->pawns};
  std::uint64_t seen = 0;
  for (const std::uint64_t t : types) {
    // Each board is compared with the union of those before it, so the test has to precede the
    // update of `seen`. A bit set in both kings and pawns is caught when the pawns are reached.
    if ((seen & t) != 0)
      return say(message, size, TRIODEX_ERR_ARGUMENT, "a square is on two types' boards");
    seen |= t;
  }
  // With the overlaps ruled out above, equal unions mean that every man has exactly one type and
  // one colour. A bit in `white` that is on no type's board fails here.
  if (seen != (in->white | in->black))
    return say(message, size, TRIODEX_ERR_ARGUMENT,
               "the colours' boards and the types' boards hold different squares");
  Position p;
  for (int sq = 0; sq < 64; ++sq) {
    // The one must be 64 bits wide: shifting a plain int would be undefined for the upper squares.
    const std::uint64_t bit = std::uint64_t{1} << sq;
    if ((seen & bit) == 0) continue;
    for (int t = 0; t < ALL_MAN_TYPES; ++t)
      if ((types[t] & bit) != 0) p.squares[sq].type = static_cast<std::int8_t>(t);
    p.squares[sq].colour = static_cast<std::int8_t>((in->white & bit) != 0 ? WHITE
                                                                           : BLACK);
  }
  // The en passant square is deliberately not set in `p`; it enters through the text below, where
  // the reader judges it.
  p.side = in->side_to_move;
  // The FEN reader says what is not a position of ours, and drops an en
  // passant square that no capture can use.
  std::string fen = probe::write_fen(p);
  // Keeps the text up to and including the second blank, that is the board and the side to move,
  // and writes the other fields anew. For square 20 with Black to move, the kept part ends in " b
  // " and "- e3 0 1" follows.
  if (in->ep_square >= 0) {
    const std::size_t blank = fen.find(' ', fen.find(' ') + 1);
    fen = fen.substr(0, blank + 1) + "- " + square_name(in->ep_square) + " 0 1";
  }
  probe::Fen read;
  probe::FenError error;
  if (!probe::read_fen(fen, read, error, our_endings()))
    return say(message, size, status_of(error.kind), error.message);
  // The reader's position is taken instead of `p`, because its en passant square may differ from
  // the one given. `out` is untouched on every failure.
  out = read.position;
  return TRIODEX_OK;
}

// The categories are mapped by name because the two enums number them differently: LOSS is 3 in
// Outcome but -1 in C.
void to_c(const probe::Result& r, triodex_result& out) {
  out.category = r.category == Outcome::WIN    ? TRIODEX_WIN
                 : r.category == Outcome::LOSS ? TRIODEX_LOSS
                                                       : TRIODEX_DRAW;
  out.dtw = r.dtw;
  // Without a DTC the field is set to 0, so C callers get a defined value even if they overlook
  // has_dtc.
  out.dtc = r.has_dtc ? r.dtc : 0;
  out.has_dtc = r.has_dtc ? 1 : 0;
  out.game_over = r.game_end != GameEnd::NONE ? 1 : 0;
}

// Unlike `say`, this needs a size of at least 1, as size - 1 would wrap round at 0. Its callers
// pass the sizes of fixed arrays.
void copy_text(char* to, std::size_t size, const std::string& text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// Only DAMAGED is blamed on the database; any other kind is reported as a position outside it.
int probe_error(const probe::Error& error, char* message, std::size_t size) {
  return say(message, size,
             error.kind == probe::ErrorKind::DAMAGED ? TRIODEX_ERR_DATABASE : TRIODEX_ERR_OUTSIDE,
             error.message);
}

}  // namespace

extern "C" {

const char* triodex_version(void) { return TRIODEX_VERSION; }

// The parameter is an int, so values outside the enum are possible and reach the default. The
// texts are literals: the caller must not free them.
const char* triodex_status_text(int status) {
  switch (status) {
    case TRIODEX_OK:
      return "no error";
    case TRIODEX_ERR_ARGUMENT:
      return "bad argument";
    case TRIODEX_ERR_FEN:
      return "not a FEN";
    case TRIODEX_ERR_IMPOSSIBLE:
      return "no position of the game";
    case TRIODEX_ERR_OUTSIDE:
      return "position outside the database";
    case TRIODEX_ERR_DATABASE:
      return "database file missing or damaged";
    case TRIODEX_ERR_MEMORY:
      return "out of memory";
    default:
      return "unknown status";
  }
}

int triodex_open(const char* directory, triodex_db** db, char* message, size_t message_size) {
  // *db is cleared before anything else can fail, so after a failed open the caller holds NULL,
  // not an indeterminate pointer.
  if (db == nullptr) return say(message, message_size, TRIODEX_ERR_ARGUMENT, "db is NULL");
  *db = nullptr;
  try {
    probe::Error error;
    auto prober = probe::Prober::open(directory != nullptr ? directory : "", error);
    if (prober == nullptr) return say(message, message_size, TRIODEX_ERR_DATABASE, error.message);
    *db = new triodex_db{std::move(prober)};
    // An exception must not unwind into a C caller, so running out of memory is turned into a
    // status at this boundary, here and in the functions below.
    return TRIODEX_OK;
  } catch (const std::bad_alloc&) {
    return say(message, message_size, TRIODEX_ERR_MEMORY, "out of memory");
  }
}

// NULL is accepted, since deleting a null pointer does nothing; the handle of a failed open may be
// passed.
void triodex_close(triodex_db* db) { delete db; }

// The caller's position is overwritten only once the FEN has been read, so it keeps its old
// contents on an error.
int triodex_position_from_fen(const char* fen, triodex_position* position, char* message,
                              size_t message_size) {
  if (fen == nullptr || position == nullptr)
    return say(message, message_size, TRIODEX_ERR_ARGUMENT, "fen or position is NULL");
  try {
    probe::Fen read;
    probe::FenError error;
    if (!probe::read_fen(fen, read, error, our_endings()))
      return say(message, message_size, status_of(error.kind), error.message);
    *position = triodex_position{};
    // Indexed by Piece::type, so the order must follow the type codes, as in read_position.
    std::uint64_t* types[] = {&position->kings, &position->knights, &position->bishops,
                              &position->rooks, &position->queens,  &position->pawns};
    for (int sq = 0; sq < 64; ++sq) {
      const Piece piece = read.position.squares[sq];
      if (piece.empty()) continue;
      const std::uint64_t bit = std::uint64_t{1} << sq;
      *types[piece.type] |= bit;
      (piece.colour == WHITE ? position->white : position->black) |= bit;
    }
    position->side_to_move = read.position.side;
    position->ep_square = read.position.ep_square;
    return TRIODEX_OK;
  } catch (const std::bad_alloc&) {
    return say(message, message_size, TRIODEX_ERR_MEMORY, "out of memory");
  }
}

int triodex_position_from_men(const triodex_man* men, size_t count, int side_to_move,
                              int ep_square, triodex_position* position, char* message,
                              size_t message_size) {
  // An empty list may come with a null `men`; whether an empty board is acceptable is left to
  // read_position.
  if ((men == nullptr && count > 0) || position == nullptr)
    return say(message, message_size, TRIODEX_ERR_ARGUMENT, "men or position is NULL");
  // The position is built in a local and copied out at the very end, so no error leaves the caller
  // with half of one.
  triodex_position p{};
  for (size_t i = 0; i < count; ++i) {
    const triodex_man& m = men[i];
    // The ranges must be checked before the square is used as a shift count and the type as an
    // index.
    if (m.square < 0 || m.square > 63 || m.type < 0 || m.type >= ALL_MAN_TYPES ||
        (m.colour != TRIODEX_WHITE && m.colour != TRIODEX_BLACK))
      return say(message, message_size, TRIODEX_ERR_ARGUMENT,
                 "man " + std::to_string(i) + ": colour, type or square out of range");
    const std::uint64_t bit = std::uint64_t{1} << m.square;
    if (((p.white | p.black) & bit) != 0)
      return say(message, message_size, TRIODEX_ERR_ARGUMENT,
                 "man " + std::to_string(i) + ": two men on " + square_name(m.square));
    std::uint64_t* types[] = {&p.kings, &p.knights, &p.bishops, &p.rooks, &p.queens, &p.pawns};
    *types[m.type] |= bit;
    (m.colour == TRIODEX_WHITE ? p.white : p.black) |= bit;
  }
  p.side_to_move = side_to_move;
  p.ep_square = ep_square;
  // The checks of a probe, so that what is made here can be probed.
  Position checked;
  try {
    const int status = read_position(&p, checked, message, message_size);
    if (status != TRIODEX_OK) return status;
  } catch (const std::bad_alloc&) {
    return say(message, message_size, TRIODEX_ERR_MEMORY, "out of memory");
  }
  // The reader may have dropped the en passant square, so its version is returned, the same as a
  // FEN would give.
  p.ep_square = checked.ep_square;
  *position = p;
  return TRIODEX_OK;
}

int triodex_probe(const triodex_db* db, const triodex_position* position, triodex_result* result,
                  char* message, size_t message_size) {
  // A null `position` is not tested here because read_position reports it.
  if (db == nullptr || result == nullptr)
    return say(message, message_size, TRIODEX_ERR_ARGUMENT, "db or result is NULL");
  try {
    Position p;
    const int status = read_position(position, p, message, message_size);
    if (status != TRIODEX_OK) return status;
    probe::Result r;
    probe::Error error;
    if (!db->prober->probe(p, r, error)) return probe_error(error, message, message_size);
    to_c(r, *result);
    return TRIODEX_OK;
  } catch (const std::bad_alloc&) {
    return say(message, message_size, TRIODEX_ERR_MEMORY, "out of memory");
  }
}

// The FEN is converted to bitboards and these are checked again by triodex_probe. A bad FEN is
// therefore reported before a null `db` or `result`.
int triodex_probe_fen(const triodex_db* db, const char* fen, triodex_result* result,
                      char* message, size_t message_size) {
  triodex_position position;
  const int status = triodex_position_from_fen(fen, &position, message, message_size);
  if (status != TRIODEX_OK) return status;
  return triodex_probe(db, &position, result, message, message_size);
}

int triodex_moves(const triodex_db* db, const triodex_position* position, triodex_result* result,
                  triodex_move* moves, size_t capacity, size_t* count, char* message,
                  size_t message_size) {
  // A null `moves` is allowed with capacity 0, which lets a caller ask for the number of moves
  // first.
  if (db == nullptr || result == nullptr || count == nullptr || (moves == nullptr && capacity > 0))
    return say(message, message_size, TRIODEX_ERR_ARGUMENT, "db, result, moves or count is NULL");
  *count = 0;
  try {
    Position p;
    const int status = read_position(position, p, message, message_size);
    if (status != TRIODEX_OK) return status;
    probe::Answer answer;
    probe::Error error;
    if (!db->prober->answer(p, answer, error)) return probe_error(error, message, message_size);
    to_c(answer.result, *result);
    *count = answer.moves.size();
    // The result and the count are already stored at this point. With capacity 0 and 12 moves, the
    // caller gets an error status, *count = 12 and an untouched `moves`.
    if (answer.moves.size() > capacity)
      return say(message, message_size, TRIODEX_ERR_ARGUMENT,
                 "room for " + std::to_string(capacity) + " moves, " +
                     std::to_string(answer.moves.size()) + " needed");
    // Generated once for the whole loop: write_san takes the full list of legal moves with every
    // move it writes.
    const std::vector<Move> legal = legal_moves(p);
    for (std::size_t i = 0; i < answer.moves.size(); ++i) {
      const probe::MoveInfo& info = answer.moves[i];
      triodex_move& m = moves[i];
      m.from = info.move.from;
      m.to = info.move.to;
      m.promotion = info.move.promotion;
      m.capture = info.move.capture ? 1 : 0;
      m.en_passant = info.move.en_passant ? 1 : 0;
      copy_text(m.uci, sizeof m.uci, probe::write_uci(info.move));
      copy_text(m.san, sizeof m.san, probe::write_san(p, info.move, legal));
      // This result is seen from the opponent's side, so an after.dtw of -3 means that the mover
      // wins in 4.
      to_c(info.after, m.after);
    }
    return TRIODEX_OK;
  } catch (const std::bad_alloc&) {
    return say(message, message_size, TRIODEX_ERR_MEMORY, "out of memory");
  }
}

}  // extern "C"
