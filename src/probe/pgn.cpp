#include "probe/pgn.h"

#include <cstdlib>

#include "probe/san.h"
#include "probe/text.h"

namespace triodex::probe {

namespace {

constexpr const char* roster[] = {"Event", "Site", "Date", "Round", "White", "Black"};
constexpr const char* roster_default[] = {"?", "?", "????.??.??", "?", "?", "?"};
// Written from the game itself, never from its tags.
constexpr const char* own_tags[] = {"Result", "Variant", "FEN", "SetUp"};

const std::string* find_tag(const std::vector<PgnTag>& tags, std::string_view name) {
  for (const PgnTag& t : tags)
    if (t.name == name) return &t.value;
  return nullptr;
}

std::string tag_line(std::string_view name, std::string_view value) {
  // Appended piece by piece, as below: GCC 12 warns (-Wrestrict, wrongly) on
  // "literal" + std::string&& once the library's code is inlined.
  std::string s(1, '[');
  s += name;
  s += " \"";
  for (const char c : value) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"]\n";
}

// Joins tokens with blanks into lines of at most 79 characters.
struct Lines {
  std::string text, line;
  void add(const std::string& token) {
    if (!line.empty() && line.size() + 1 + token.size() > 79) {
      text += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + token;
  }
  std::string done() { return text + line + '\n'; }
};

}  // namespace

std::string pgn_result(const Position& end) {
  switch (ending(end)) {
    case Ending::NO_MEN:
    case Ending::NO_MOVES:
      return end.side == WHITE ? "1-0" : "0-1";
    case Ending::OPPONENT_NONE:
      return end.side == WHITE ? "0-1" : "1-0";
    case Ending::NONE:
      break;
  }
  return "*";
}

std::string write_pgn(const PgnGame& game) {
  Position p = game.start.position;
  Lines lines;
  int number = game.start.fullmove_number;
  bool show_number = true;  // for Black: at the start and after a comment
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    const Move& m = game.moves[i];
    if (p.side == WHITE)
      lines.add(std::to_string(number) + ".");
    else if (show_number)
      lines.add(std::to_string(number) + "...");
    lines.add(write_san(p, m));
    show_number = false;
    if (i < game.dtw.size() && game.dtw[i]) {
      std::string comment(1, '{');
      comment += std::to_string(*game.dtw[i]);
      comment += '}';
      lines.add(comment);
      show_number = true;
    }
    if (p.side == BLACK) ++number;
    p = play(p, m);
  }
  const std::string result = game.result.empty() ? pgn_result(p) : game.result;
  lines.add(result);

  std::string s;
  for (std::size_t i = 0; i < std::size(roster); ++i) {
    const std::string* value = find_tag(game.tags, roster[i]);
    s += tag_line(roster[i], value ? *value : roster_default[i]);
  }
  s += tag_line("Result", result);
  s += tag_line("Variant", "Antichess");
  s += tag_line("FEN", write_fen(game.start));
  s += tag_line("SetUp", "1");
  for (const PgnTag& t : game.tags) {
    bool written = false;
    for (const char* name : roster) written = written || t.name == name;
    for (const char* name : own_tags) written = written || t.name == name;
    if (!written) s += tag_line(t.name, t.value);
  }
  return s + "\n" + lines.done();
}

namespace {

// Without castling rights: there is no castling in Losing Chess.
constexpr const char* standard_start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";

bool is_result(std::string_view token) {
  return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool ends_token(char c) {
  return is_space(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' ||
         c == ';' || c == '$';
}

class Reader {
 public:
  Reader(std::string_view text, PgnGame& game, PgnError& error, const FenOptions& options)
      : text_(text), game_(game), error_(error), options_(options) {}

  bool read() {
    game_ = PgnGame{};
    while (skip_space()) {
      const char c = text_[i_];
      if (c == '%' && column_ == 1) {
        skip_line();
      } else if (c == ';') {
        skip_line();
      } else if (c == '[') {
        if (started_) break;  // the next game's tags
        if (!read_tag()) return false;
      } else if (c == '{') {
        if (!read_comment()) return false;
      } else if (c == '(') {
        if (!skip_variation()) return false;
      } else if (c == ')' || c == ']' || c == '}') {
        return fail(std::string("unexpected '") + c + "'");
      } else if (c == '$') {
        advance();
        while (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') advance();
      } else {
        if (!start()) return false;
        if (!read_token()) return false;
        if (!game_.result.empty()) break;
      }
    }
    if (!start()) return false;
    if (game_.result.empty()) {
      const std::string* tag = find_tag(game_.tags, "Result");
      game_.result = tag && is_result(*tag) ? *tag : "*";
    }
    game_.dtw.resize(game_.moves.size());
    return true;
  }

 private:
  bool fail(std::string message) {
    error_.line = line_;
    error_.column = column_;
    error_.message =
        "line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + message;
    return false;
  }

  void advance() {
    if (text_[i_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++i_;
  }
  // Skips blanks; false at the end of the text.
  bool skip_space() {
    while (i_ < text_.size() && is_space(text_[i_])) advance();
    return i_ < text_.size();
  }
  void skip_line() {
    while (i_ < text_.size() && text_[i_] != '\n') advance();
  }

  bool read_tag() {
    advance();  // [
    skip_space();
    std::string name;
    while (i_ < text_.size() && !is_space(text_[i_]) && text_[i_] != '"' && text_[i_] != ']') {
      name += text_[i_];
      advance();
    }
    if (name.empty()) return fail("a tag without a name");
    skip_space();
    if (i_ >= text_.size() || text_[i_] != '"')
      return fail("the tag " + shown(name) + " has no quoted value");
    advance();
    std::string value;
    for (;;) {
      if (i_ >= text_.size() || text_[i_] == '\n')
        return fail("the value of the tag " + shown(name) + " has no closing '\"'");
      if (text_[i_] == '"') break;
      // PGN escapes only a quote and a backslash; a backslash before anything
      // else is itself, so a line end after one still ends the value unclosed.
      if (text_[i_] == '\\' && i_ + 1 < text_.size() &&
          (text_[i_ + 1] == '"' || text_[i_ + 1] == '\\'))
        advance();
      value += text_[i_];
      advance();
    }
    advance();  // "
    skip_space();
    if (i_ >= text_.size() || text_[i_] != ']')
      return fail("the tag " + shown(name) + " has no closing ']'");
    advance();
    game_.tags.push_back({std::move(name), std::move(value)});
    return true;
  }

  // A comment that is a whole number is the DTW after the move before it.
  bool read_comment() {
    const int line = line_, column = column_;
    advance();  // {
    std::string body;
    while (i_ < text_.size() && text_[i_] != '}') {
      body += text_[i_];
      advance();
    }
    if (i_ >= text_.size()) {
      line_ = line, column_ = column;
      return fail("a comment without its closing '}'");
    }
    advance();  // }
    if (game_.moves.empty()) return true;
    std::size_t a = 0, b = body.size();
    while (a < b && is_space(body[a])) ++a;
    while (b > a && is_space(body[b - 1])) --b;
    const std::string number = body.substr(a, b - a);
    std::size_t digits = number.size() > 0 && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    if (number.size() == digits || number.size() > digits + 6) return true;
    for (std::size_t k = digits; k < number.size(); ++k)
      if (number[k] < '0' || number[k] > '9') return true;
    game_.dtw.resize(game_.moves.size());
    game_.dtw.back() = std::atoi(number.c_str());
    return true;
  }

  bool skip_variation() {
    const int line = line_, column = column_;
    int depth = 0;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '{') {
        while (i_ < text_.size() && text_[i_] != '}') advance();
        if (i_ >= text_.size()) break;
      } else if (c == ';') {
        skip_line();
        continue;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        advance();
        return true;
      }
      advance();
    }
    line_ = line, column_ = column;
    return fail("a variation without its closing ')'");
  }

  // The start position, once, when the move text begins.
  bool start() {
    if (started_) return true;
    started_ = true;
    if (const std::string* variant = find_tag(game_.tags, "Variant")) {
      std::string v;
      for (const char c : *variant) v += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (v != "antichess" && v != "anti chess" && v != "anti")
        return fail("the variant '" + shown(*variant) + "' is not Antichess");
    }
    const std::string* fen = find_tag(game_.tags, "FEN");
    FenError fen_error;
    if (!read_fen(fen ? *fen : standard_start, game_.start, fen_error, options_))
      return fail(std::string(fen ? "the FEN tag: " : "no FEN tag, so the initial position: ") +
                  fen_error.message);
    position_ = game_.start.position;
    return true;
  }

  bool read_token() {
    std::size_t end = i_;
    while (end < text_.size() && !ends_token(text_[end])) ++end;
    std::string_view token = text_.substr(i_, end - i_);
    if (is_result(token)) {
      game_.result = std::string(token);
      while (i_ < end) advance();
      return true;
    }
    // A move number, with its dots, maybe glued to the move: "12.", "12...", "1.Rd8".
    std::size_t k = 0;
    while (k < token.size() && token[k] >= '0' && token[k] <= '9') ++k;
    if (k > 0 && k < token.size() && token[k] == '.') {
      while (k < token.size() && token[k] == '.') ++k;
      for (std::size_t j = 0; j < k; ++j) advance();
      token.remove_prefix(k);
      if (token.empty()) return true;
    }
    Move move;
    MoveError move_error;
    if (!read_move(position_, token, move, move_error))
      return fail("move " + std::to_string(game_.moves.size() + 1) + ": " + move_error.message);
    while (i_ < end) advance();
    game_.moves.push_back(move);
    position_ = play(position_, move);
    return true;
  }

  std::string_view text_;
  PgnGame& game_;
  PgnError& error_;
  const FenOptions& options_;
  std::size_t i_ = 0;
  int line_ = 1, column_ = 1;
  bool started_ = false;
  Position position_;
};

}  // namespace

bool read_pgn(std::string_view text, PgnGame& game, PgnError& error, const FenOptions& options) {
  return Reader(text, game, error, options).read();
}

}  // namespace triodex::probe
