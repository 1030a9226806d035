// The translator is a recursive-descent recogniser of Lua 5.3's grammar that copies the
// source to the output, keeping the text between tokens (blanks, comments, line breaks) as
// it is, and rewriting only the dialect's constructs:
//   !  &&  ||  !=                 -> not  and  or  ~=
//   名 (any name beyond ASCII)     -> __u8_<its number>, wherever it stands (mangle.hpp)
//   continue                      -> goto __u8_next<N>, the label placed at the loop body's end
//   switch E case A, B ... default ... end
//                                 -> do local __u8_sw<N> = E if __u8_sw<N> == (A) or
//                                    __u8_sw<N> == (B) then ... else ... end end
//   lambda a, b : E               -> function(a, b) return E end
// A UTF-8 name is mangled alike as a local, parameter, label, global, field, key or method
// name, so the interpreter's own scoping applies unchanged; the chunk loader then turns the
// mangled names back in the compiled chunk (string constants and debug names), which gives
// globals, fields and methods their exact UTF-8 keys. Labels of continue are named after
// the loop's depth and switch subjects after the switch's, which keeps them apart where they
// nest. Inserted text never holds a line break. `continue`, `switch`, `case`, `default` and
// `lambda` are words of the dialect only where a name could not stand, so scripts that use
// them as names keep working.
#include "engines/dialect/translator.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engines/dialect/lexer.hpp"
#include "engines/dialect/mangle.hpp"

namespace korvane::dialect {
namespace {

constexpr int kMaxLevels = 200;  // the interpreter's own limit of nested syntax levels
constexpr size_t kNone = static_cast<size_t>(-1);

// One top-level statement of a repeat body: where its output starts and how many locals
// were active before it.
struct StmtMark {
  size_t out_pos;
  size_t scope_before;
};

struct Loop {
  bool function = false;      // a function boundary: continue does not cross it
  bool repeat = false;
  int id = 0;
  bool has_continue = false;
  std::vector<StmtMark>* stmts = nullptr;  // repeat only: its body's statements
  size_t first_continue_stmt = kNone;
  int first_continue_line = 0;
};

// Names of a repeat body's locals that its until condition uses.
struct UntilUse {
  size_t lo, hi;
  long max_used = -1;
};

int hex_digit(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The value of a short string literal the lexer accepted (quotes included in lit).
std::string string_value(std::string_view lit) {
  std::string v;
  for (size_t i = 1; i + 1 < lit.size(); ++i) {
    char c = lit[i];
    if (c != '\\') {
      v += c;
      continue;
    }
    c = lit[++i];
    switch (c) {
      case 'a': v += '\a'; break;
      case 'b': v += '\b'; break;
      case 'f': v += '\f'; break;
      case 'n': v += '\n'; break;
      case 'r': v += '\r'; break;
      case 't': v += '\t'; break;
      case 'v': v += '\v'; break;
      case 'x':
        v += static_cast<char>(hex_digit(lit[i + 1]) * 16 + hex_digit(lit[i + 2]));
        i += 2;
        break;
      case 'z':
        while (i + 1 < lit.size() && (lit[i + 1] == ' ' || (lit[i + 1] >= '\t' && lit[i + 1] <= '\r'))) ++i;
        break;
      case 'u': {
        unsigned long cp = 0;
        for (i += 2; lit[i] != '}'; ++i) cp = cp * 16 + static_cast<unsigned long>(hex_digit(lit[i]));
        v += cp < 0x80 ? static_cast<char>(cp) : '\x80';  // only ASCII can spell the prefix
        break;
      }
      default:
        if (c >= '0' && c <= '9') {
          int n = 0;
          for (int k = 0; k < 3 && lit[i] >= '0' && lit[i] <= '9'; ++k, ++i) n = n * 10 + (lit[i] - '0');
          --i;
          v += static_cast<char>(n);
        } else {
          v += c;  // \\ \" \' and an escaped line break
        }
    }
  }
  return v;
}

class Translator {
 public:
  Translator(std::string_view text, std::string_view chunk)
      : src_(text), chunk_(chunk), prefix_(mangling_prefix(text)), lex_(text) {}
  Translator(std::string_view text, std::string_view chunk, std::string prefix)
      : src_(text), chunk_(chunk), prefix_(std::move(prefix)), lex_(text) {}

  // Whether a string literal with escapes spells the prefix (the text itself does not hold
  // it): its value would then be taken for a mangled name.
  bool prefix_spelled() const { return prefix_spelled_; }

  Translation run() {
    Translation r;
    if (src_.size() >= UINT32_MAX) {
      r.status = Status::InvalidArgument(chunk_ + ": text too large to translate");
      return r;
    }
    out_.reserve(src_.size() + src_.size() / 4 + 64);
    try {
      advance();
      loops_.push_back(Loop{true});
      vararg_.push_back(true);
      block();
      if (!is(kEos)) error("'<eof>' expected");
      gap();
    } catch (const SyntaxError& e) {
      r.status = Status::InvalidArgument(chunk_ + ":" + e.msg);
      r.dialect = dialect_;
      return r;
    }
    r.text = std::move(out_);
    r.dialect = dialect_;
    r.names = std::move(names_);
    r.prefix = prefix_;
    return r;
  }

 private:
  // ---- tokens and output ----------------------------------------------------------------
  const Token& t() const { return cur_; }
  void advance() {
    cur_ = has_ahead_ ? ahead_ : lex_.next();
    has_ahead_ = false;
    if (is_dialect_token(cur_)) dialect_ = true;
    if (cur_.kind == kString && src_[cur_.begin] != '[' && !prefix_spelled_ &&
        text(cur_).find('\\') != std::string_view::npos &&
        string_value(text(cur_)).find(prefix_) != std::string::npos)
      prefix_spelled_ = true;
  }
  // The token k places after the current one (k >= 1), read ahead by a copy of the lexer.
  Token la(size_t k) {
    if (!has_ahead_) {
      ahead_ = lex_.next();
      has_ahead_ = true;
    }
    Token tk = ahead_;
    Lexer copy = lex_;
    for (size_t j = 1; j < k && tk.kind != kEos; ++j) tk = copy.next();
    return tk;
  }
  bool is(int kind) const { return t().kind == kind; }
  std::string_view text(const Token& tk) const { return src_.substr(tk.begin, tk.end - tk.begin); }
  bool is_word(const Token& tk, std::string_view w) const {
    return tk.kind == kName && !tk.wide && text(tk) == w;
  }

  // The number of a UTF-8 name: its place in names_, which it joins when new. The names are
  // found through an open-addressing table of their places.
  size_t number_of(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    if (2 * (names_.size() + 1) > slots_.size()) grow_slots();
    size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      if (slots_[i] < 0) {
        slots_[i] = static_cast<int32_t>(names_.size());
        names_.emplace_back(name);
        return names_.size() - 1;
      }
      if (names_[static_cast<size_t>(slots_[i])] == name) return static_cast<size_t>(slots_[i]);
    }
  }
  void grow_slots() {
    std::vector<std::string> names = std::move(names_);
    names_.clear();
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), -1);
    for (const std::string& n : names) number_of(n);
  }

  // Writes the text between the last written token and the current one.
  void gap() {
    out_.append(src_.data() + emitted_, t().begin - emitted_);
    emitted_ = t().begin;
  }
  // Writes the source text up to the end of the last token taken. The output is written
  // lazily: source text that passes unchanged is copied in one piece at the next rewrite.
  void flush() {
    out_.append(src_.data() + emitted_, taken_ - emitted_);
    emitted_ = taken_;
  }
  // Writes text right after the last token taken.
  void append(std::string_view text) {
    flush();
    out_ += text;
  }
  // The output position after the last token taken.
  size_t out_end() {
    flush();
    return out_.size();
  }
  // Where the current token's text will start in the output.
  size_t here() const { return out_.size() + (t().begin - emitted_); }
  void take() {
    if (t().wide) {
      gap();
      append_mangled(&out_, prefix_, number_of(text(t())));
      emitted_ = t().end;
    }
    taken_ = t().end;
    advance();
  }
  void replace(std::string_view with) {
    gap();
    out_ += with;
    emitted_ = taken_ = t().end;
    advance();
  }

  [[noreturn]] void error_at(int line, const std::string& msg) {
    throw SyntaxError{std::to_string(line) + ": " + msg};
  }
  [[noreturn]] void error(const std::string& msg) {
    error_at(t().line, msg + " near " + token_display(src_, t()));
  }

  static std::string kind_text(int kind) {
    static const char* const kWords[] = {
        "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto",
        "if", "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until",
        "while", "//", "..", "...", "==", ">=", "<=", "~=", "<<", ">>", "::"};
    if (kind < kFirstReserved) return std::string(1, static_cast<char>(kind));
    if (kind - kFirstReserved < static_cast<int>(sizeof kWords / sizeof kWords[0]))
      return kWords[kind - kFirstReserved];
    return "<name>";
  }

  void expect(int kind) {
    if (!is(kind)) error("'" + kind_text(kind) + "' expected");
    take();
  }

  // Takes the closing token `what` of a construct opened by `who` at line.
  void check_match(int what, const std::string& who, int line) {
    if (is(what)) {
      take();
      return;
    }
    if (line == t().line) error("'" + kind_text(what) + "' expected");
    error("'" + kind_text(what) + "' expected (to close '" + who + "' at line " +
          std::to_string(line) + ")");
  }

  struct Level {
    explicit Level(Translator& tr) : tr_(tr) {
      if (++tr_.depth_ > kMaxLevels)
        tr_.error("chunk has too many syntax levels (limit is " + std::to_string(kMaxLevels) + ")");
    }
    ~Level() { --tr_.depth_; }
    Translator& tr_;
  };

  // ---- names ------------------------------------------------------------------------------
  long resolve(std::string_view name) const {
    for (size_t k = scope_.size(); k-- > 0;)
      if (scope_[k] == name) return static_cast<long>(k);
    return -1;
  }

  // A name being declared (local, parameter, loop variable, label). Returns it as written.
  std::string_view declared_name() {
    if (!is(kName)) error("<name> expected");
    std::string_view name = text(t());
    take();
    return name;
  }

  // A name read or assigned as a variable.
  void variable() {
    if (until_ != nullptr) {
      long k = resolve(text(t()));
      if (k >= static_cast<long>(until_->lo) && k < static_cast<long>(until_->hi))
        until_->max_used = std::max(until_->max_used, k);
    }
    take();
  }

  // `.name` after a prefix.
  void field() {
    take();
    if (!is(kName)) error("<name> expected");
    take();
  }

  // ---- blocks and statements -----------------------------------------------------------
  bool starts_name_use(const Token& next) const {
    // a token after a word that makes the word a name in an expression statement
    switch (next.kind) {
      case '=': case ',': case '.': case '[': case ':': case '(': case '{': case kString:
        return true;
      default:
        return false;
    }
  }
  bool is_case() {
    if (!is_word(t(), "case")) return false;
    int k = la(1).kind;
    return k != '=' && k != ',' && k != '.' && k != '[' && k != ':';
  }
  bool is_default() { return is_word(t(), "default") && !starts_name_use(la(1)); }

  bool block_follow(bool clause) {
    switch (t().kind) {
      case kElse: case kElseif: case kEnd: case kEos: case kUntil:
        return true;
      default:
        return clause && (is_case() || is_default());
    }
  }

  // Statements up to the block's end; the locals stay declared (the caller drops them).
  // Returns where a final return statement starts in the output, or kNone.
  size_t block_body(bool clause = false, std::vector<StmtMark>* stmts = nullptr) {
    while (!block_follow(clause)) {
      if (is(kReturn)) {
        size_t at = here();
        return_stat(clause);
        return at;
      }
      if (stmts != nullptr) stmts->push_back({here(), scope_.size()});
      statement();
    }
    return kNone;
  }

  void block(bool clause = false) {
    size_t mark = scope_.size();
    block_body(clause);
    scope_.resize(mark);
  }

  void return_stat(bool clause) {
    take();
    if (!block_follow(clause) && !is(';')) expr_list();
    if (is(';')) take();
  }

  void statement() {
    Level level(*this);
    int line = t().line;
    switch (t().kind) {
      case ';': take(); return;
      case kIf: if_stat(line); return;
      case kWhile:
        take();
        expr();
        expect(kDo);
        loop_body(kWhile, line);
        return;
      case kDo:
        take();
        block();
        check_match(kEnd, "do", line);
        return;
      case kFor: for_stat(line); return;
      case kRepeat: repeat_stat(line); return;
      case kFunction: function_stat(line); return;
      case kLocal:
        take();
        if (is(kFunction)) {
          take();
          std::string_view name = declared_name();
          scope_.push_back(name);
          body(line, false);
        } else {
          local_stat();
        }
        return;
      case kDbColon:
        take();
        declared_name();
        expect(kDbColon);
        return;
      case kBreak: take(); return;
      case kGoto:
        take();
        declared_name();
        return;
      case kName:
        if (is_word(t(), "continue") && !starts_name_use(la(1))) {
          continue_stat();
          return;
        }
        if (is_word(t(), "switch") && is_switch()) {
          switch_stat(line);
          return;
        }
        expr_stat();
        return;
      default:
        expr_stat();
        return;
    }
  }

  void if_stat(int line) {
    take();
    expr();
    expect(kThen);
    block();
    while (is(kElseif)) {
      take();
      expr();
      expect(kThen);
      block();
    }
    if (is(kElse)) {
      take();
      block();
    }
    check_match(kEnd, "if", line);
  }

  void for_stat(int line) {
    take();
    size_t mark = scope_.size();
    std::vector<std::string_view> names{declared_name()};
    if (is('=')) {
      take();
      expr();
      expect(',');
      expr();
      if (is(',')) {
        take();
        expr();
      }
    } else if (is(',') || is(kIn)) {
      while (is(',')) {
        take();
        names.push_back(declared_name());
      }
      expect(kIn);
      expr_list();
    } else {
      error("'=' or 'in' expected");
    }
    expect(kDo);
    scope_.insert(scope_.end(), names.begin(), names.end());
    loop_body(kFor, line);
    scope_.resize(mark);
  }

  // The body of a for or while loop and its `end`, with the label of its continues.
  void loop_body(int opener, int line) {
    loops_.push_back(Loop{false, false, static_cast<int>(loops_.size())});
    size_t mark = scope_.size();
    size_t ret = block_body();
    scope_.resize(mark);
    Loop loop = loops_.back();
    loops_.pop_back();
    if (loop.has_continue) {
      if (ret != kNone) {
        flush();
        out_.insert(ret, "do ");
        append(" end ");
      }
      append(" ::" + next_label(loop.id) + "::");
    }
    check_match(kEnd, kind_text(opener), line);
  }

  std::string next_label(int id) const {
    return prefix_ + "next" + std::to_string(id);
  }

  void repeat_stat(int line) {
    take();
    std::vector<StmtMark> stmts;
    Loop start{false, true, static_cast<int>(loops_.size())};
    start.stmts = &stmts;
    loops_.push_back(start);
    size_t mark = scope_.size();
    size_t ret = block_body(false, &stmts);
    Loop loop = loops_.back();
    loops_.pop_back();
    size_t label_at = out_end();
    if (!is(kUntil)) check_match(kUntil, "repeat", line);
    take();
    UntilUse use{mark, scope_.size()};
    UntilUse* outer = until_;
    if (loop.has_continue) until_ = &use;
    expr();
    until_ = outer;
    size_t body_end = scope_.size();
    std::string used_name(use.max_used >= 0 ? scope_[static_cast<size_t>(use.max_used)] : "");
    scope_.resize(mark);
    if (!loop.has_continue) return;
    // The label goes before `until`, inside the scope of the body's locals: a continue may
    // not jump over the declaration of a local that the condition reads, and the locals
    // after the last of those are put in a block of their own so the jump stays legal.
    size_t first = 0;  // the first statement after the declaration of the last local used
    if (use.max_used >= 0) {
      while (first < stmts.size() && stmts[first].scope_before <= static_cast<size_t>(use.max_used))
        ++first;
    }
    if (loop.first_continue_stmt < first) {
      error_at(loop.first_continue_line,
               "'continue' jumps into the scope of local '" + used_name + "', which 'until' uses");
    }
    std::string tail = " ::" + next_label(loop.id) + ":: ";
    bool wrap = first < stmts.size() && body_end > stmts[first].scope_before;
    size_t wrap_at = wrap ? stmts[first].out_pos : ret;
    if (wrap_at != kNone) tail = " end" + tail;
    flush();
    out_.insert(label_at, tail);
    if (wrap_at != kNone) out_.insert(wrap_at, "do ");
  }

  void continue_stat() {
    dialect_ = true;
    Loop* loop = loops_.empty() ? nullptr : &loops_.back();
    if (loop == nullptr || loop->function) error("'continue' not inside a loop");
    loop->has_continue = true;
    if (loop->repeat) {
      size_t stmt = loop->stmts->empty() ? 0 : loop->stmts->size() - 1;
      if (stmt < loop->first_continue_stmt) {
        loop->first_continue_stmt = stmt;
        loop->first_continue_line = t().line;
      }
    }
    replace(" goto " + next_label(loop->id));
  }

  void function_stat(int line) {
    // funcname: Name {'.' Name} [':' Name]
    take();
    if (!is(kName)) error("<name> expected");
    variable();
    while (is('.')) field();
    bool method = is(':');
    if (method) field();
    body(line, method);
  }

  void local_stat() {
    std::vector<std::string_view> names{declared_name()};
    while (is(',')) {
      take();
      names.push_back(declared_name());
    }
    if (is('=')) {
      take();
      expr_list();
    }
    scope_.insert(scope_.end(), names.begin(), names.end());
  }

  void expr_stat() {
    int kind = suffixed_exp();
    if (is('=') || is(',')) {
      if (kind != kVar) error("syntax error");
      while (is(',')) {
        take();
        if (suffixed_exp() != kVar) error("syntax error");
      }
      expect('=');
      expr_list();
    } else if (kind != kCall) {
      error("syntax error");
    }
  }

  // ---- switch ---------------------------------------------------------------------------
  // `switch` starts a switch when an expression follows it and then case, default or end.
  bool is_switch() {
    State saved = save();
    bool yes = false;
    try {
      advance();
      emitted_ = t().begin;
      expr();
      yes = is_case() || is_default() || is(kEnd);
    } catch (const SyntaxError&) {
      yes = false;
    }
    restore(saved);
    return yes;
  }

  void switch_stat(int line) {
    dialect_ = true;
    // named after the nesting depth: the interpreter interns fewer names that way
    std::string subject = prefix_ + "sw" + std::to_string(++switch_depth_);
    replace(" do local " + subject + " =");
    expr();
    int clauses = 0;
    while (is_case()) {
      replace(clauses == 0 ? " if" : " elseif");
      append(" " + subject + " == (");
      expr();
      append(")");
      while (is(',')) {
        replace(" or " + subject + " == (");
        expr();
        append(")");
      }
      append(" then ");
      block(true);
      ++clauses;
    }
    if (is_default()) {
      replace(clauses == 0 ? " if true then " : " else ");
      block(false);
      ++clauses;
    }
    if (clauses > 0) append(" end ");
    check_match(kEnd, "switch", line);
    --switch_depth_;
  }

  struct State {
    Lexer lex;
    Token cur, ahead;
    bool has_ahead;
    size_t emitted, taken, out, scope, loops, vararg;
    int depth, switch_depth;
    bool dialect;
    size_t names;
  };
  State save() const {
    return {lex_, cur_, ahead_, has_ahead_, emitted_, taken_, out_.size(), scope_.size(), loops_.size(),
            vararg_.size(), depth_, switch_depth_, dialect_, names_.size()};
  }
  void restore(const State& s) {
    lex_ = s.lex;
    cur_ = s.cur;
    ahead_ = s.ahead;
    has_ahead_ = s.has_ahead;
    emitted_ = s.emitted;
    taken_ = s.taken;
    out_.resize(s.out);
    scope_.resize(s.scope);
    loops_.resize(s.loops);
    vararg_.resize(s.vararg);
    depth_ = s.depth;
    switch_depth_ = s.switch_depth;
    dialect_ = s.dialect;
    if (names_.size() > s.names) {  // forget the names met since
      names_.resize(s.names);
      std::vector<std::string> names = std::move(names_);
      names_.clear();
      slots_.assign(slots_.size(), -1);
      for (const std::string& n : names) number_of(n);
    }
  }

  // ---- functions ------------------------------------------------------------------------
  // '(' parlist ')' block end; self_param: a method's implicit self.
  void body(int line, bool self_param) {
    loops_.push_back(Loop{true});
    size_t mark = scope_.size();
    if (self_param) scope_.push_back("self");
    expect('(');
    bool vararg = false;
    if (!is(')')) {
      for (;;) {
        if (is(kDots)) {
          take();
          vararg = true;
          break;
        }
        if (!is(kName)) error("<name> expected");
        scope_.push_back(declared_name());
        if (!is(',')) break;
        take();
      }
    }
    expect(')');
    vararg_.push_back(vararg);
    block();
    vararg_.pop_back();
    check_match(kEnd, "function", line);
    scope_.resize(mark);
    loops_.pop_back();
  }

  bool is_lambda() {
    if (!is_word(t(), "lambda")) return false;
    size_t k = 1;
    if (la(1).kind == ':') {
      // `lambda:m(...)` stays a method call on a variable named lambda
      int after = la(3).kind;
      return !(la(2).kind == kName && (after == '(' || after == '{' || after == kString));
    }
    for (;;) {  // NAMES := Name {',' Name} [',' '...'] | '...'
      if (la(k).kind == kDots) {
        ++k;
        break;
      }
      if (la(k).kind != kName) break;
      ++k;
      if (la(k).kind != ',') break;
      ++k;
    }
    return k > 1 && la(k).kind == ':';
  }

  void lambda() {
    dialect_ = true;
    int line = t().line;
    replace("function(");
    loops_.push_back(Loop{true});
    size_t mark = scope_.size();
    bool vararg = false;
    while (!is(':')) {
      if (is(kDots)) {
        take();
        vararg = true;
        break;
      }
      scope_.push_back(declared_name());
      if (!is(',')) break;
      take();
      if (is(':')) error("<name> expected");
    }
    if (!is(':')) error("':' expected");
    replace(") return ");
    vararg_.push_back(vararg);
    expr();
    vararg_.pop_back();
    append(" end ");
    scope_.resize(mark);
    loops_.pop_back();
    (void)line;
  }

  // ---- expressions ----------------------------------------------------------------------
  enum { kOther = 0, kVar = 1, kCall = 2 };

  void expr_list() {
    expr();
    while (is(',')) {
      take();
      expr();
    }
  }

  bool unary() {
    switch (t().kind) {
      case kNot: case '-': case '#': case '~':
        take();
        return true;
      case kBang:
        dialect_ = true;
        replace(" not ");
        return true;
      default:
        return false;
    }
  }

  bool binary() {
    switch (t().kind) {
      case '+': case '-': case '*': case '/': case '%': case '^': case kConcat: case kEq:
      case kNe: case '<': case kLe: case '>': case kGe: case kAnd: case kOr: case kIdiv:
      case '&': case '|': case '~': case kShl: case kShr:
        take();
        return true;
      case kAndAnd: dialect_ = true; replace(" and "); return true;
      case kOrOr: dialect_ = true; replace(" or "); return true;
      case kBangEq: dialect_ = true; replace("~="); return true;
      default:
        return false;
    }
  }

  void expr() {
    Level level(*this);
    do {
      int unaries = 0;
      while (unary())
        if (++unaries > kMaxLevels) error("chunk has too many syntax levels");
      simple_exp();
    } while (binary());
  }

  void simple_exp() {
    int line = t().line;
    switch (t().kind) {
      case kNumber: case kString: case kNil: case kTrue: case kFalse:
        take();
        return;
      case kDots:
        if (!vararg_.back()) error("cannot use '...' outside a vararg function");
        take();
        return;
      case '{': constructor(); return;
      case kFunction:
        take();
        body(line, false);
        return;
      default:
        if (is_lambda()) {
          lambda();
          return;
        }
        suffixed_exp();
    }
  }

  int suffixed_exp() {
    int kind = kOther;
    int line = t().line;
    if (is(kName)) {
      variable();
      kind = kVar;
    } else if (is('(')) {
      take();
      expr();
      check_match(')', "(", line);
    } else {
      error("unexpected symbol");
    }
    for (;;) {
      switch (t().kind) {
        case '.':
          field();
          kind = kVar;
          break;
        case '[':
          take();
          expr();
          expect(']');
          kind = kVar;
          break;
        case ':':
          field();
          call_args();
          kind = kCall;
          break;
        case '(': case kString: case '{':
          call_args();
          kind = kCall;
          break;
        default:
          return kind;
      }
    }
  }

  void call_args() {
    int line = t().line;
    switch (t().kind) {
      case '(':
        take();
        if (!is(')')) expr_list();
        check_match(')', "(", line);
        return;
      case kString: take(); return;
      case '{': constructor(); return;
      default: error("function arguments expected");
    }
  }

  void constructor() {
    int line = t().line;
    take();
    while (!is('}')) {
      if (is(kName) && la(1).kind == '=') {
        take();
        take();
        expr();
      } else if (is('[')) {
        take();
        expr();
        expect(']');
        expect('=');
        expr();
      } else {
        expr();
      }
      if (is(',') || is(';')) take();
      else break;
    }
    check_match('}', "{", line);
  }

  std::string_view src_;
  std::string chunk_;
  std::string prefix_;
  bool prefix_spelled_ = false;
  Lexer lex_;
  Token cur_, ahead_;
  bool has_ahead_ = false;
  size_t emitted_ = 0;  // source offset up to which the output is written
  size_t taken_ = 0;    // source offset after the last token taken
  std::string out_;
  bool dialect_ = false;
  std::vector<std::string> names_;
  std::vector<int32_t> slots_;  // places in names_, -1 for a free slot
  int depth_ = 0;
  int switch_depth_ = 0;
  std::vector<std::string_view> scope_;
  std::vector<Loop> loops_;
  std::vector<bool> vararg_;
  UntilUse* until_ = nullptr;
};

}  // namespace

Translation translate(std::string_view text, std::string_view chunk) {
  Translator first(text, chunk);
  Translation r = first.run();
  bool spelled = first.prefix_spelled();
  std::string prefix = r.prefix;
  while (spelled && r.status.ok() && !r.names.empty()) {  // rare: a string spells the prefix
    do prefix.insert(prefix.size() - 1, 1, 'x');
    while (text.find(prefix) != text.npos);
    Translator again(text, chunk, prefix);
    r = again.run();
    spelled = again.prefix_spelled();
  }
  return r;
}

std::string chunk_display(std::string_view name) {
  constexpr size_t kIdSize = 60;  // the interpreter's LUA_IDSIZE, its final zero included
  name = name.substr(0, name.find('\0'));
  if (!name.empty() && name[0] == '=') return std::string(name.substr(1, kIdSize - 1));
  if (!name.empty() && name[0] == '@') {
    if (name.size() <= kIdSize) return std::string(name.substr(1));
    return "..." + std::string(name.substr(name.size() - (kIdSize - 4)));
  }
  constexpr size_t kRoom = kIdSize - (sizeof "[string \"" - 1) - 3 - 2 - 1;
  size_t nl = name.find('\n');
  if (name.size() < kRoom && nl == name.npos) return "[string \"" + std::string(name) + "\"]";
  size_t len = std::min(nl == name.npos ? name.size() : nl, kRoom);
  return "[string \"" + std::string(name.substr(0, len)) + "...\"]";
}

}  // namespace korvane::dialect
