/*
 * Holds the loader to the stock compiler by running one program in two spellings. Stock Lua text
 * is the reference, and rewrite_tokens turns it into dialect text by swapping operators and names
 * token by token. State then loads either text, through load_chunk or luaL_loadbufferx, and gives
 * the result as a string to compare. The inputs are Lua's own parser tests and programs generated
 * from seeds; the last two tests look at the bytecode itself.
 */
#include "host/chunk_loader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "engines/dialect/lexer.hpp"

namespace korvane::host {
namespace {

// A bare interpreter with the standard libraries and the host's loader functions.
class State {
 public:
  // The libraries must be opened first: luaL_openlibs sets the stock load, loadfile and dofile,
  // and would overwrite the host's if it ran second.
  State() : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    install_chunk_loader(L_);
  }
  ~State() { lua_close(L_); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  lua_State* get() const { return L_; }

  // Runs the chunk on top; its first result as text, or "error: " and the message.
  std::string run() {
    // A failure leaves its message on the stack; only a success clears it. luaL_tolstring's text
    // is copied into out before lua_settop drops the Lua string it points into.
    if (lua_pcall(L_, 0, 1, 0) != LUA_OK) return std::string("error: ") + lua_tostring(L_, -1);
    std::string out = luaL_tolstring(L_, -1, nullptr);
    lua_settop(L_, 0);
    return out;
  }

  std::string load_and_run(const std::string& text, bool through_loader) {
    int rc = through_loader ? load_chunk(L_, text, "=t", nullptr)
                            : luaL_loadbufferx(L_, text.data(), text.size(), "=t", nullptr);
    if (rc != LUA_OK) return std::string("load error: ") + lua_tostring(L_, -1);
    return run();
  }

 private:
  lua_State* L_;
};

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// text with its tokens replaced by map's (strings and comments are left alone).
std::string rewrite_tokens(const std::string& text, const std::map<std::string, std::string>& map) {
  dialect::LexResult lex = dialect::tokenize(text);
  EXPECT_TRUE(lex.ok) << lex.error;
  std::string out;
  // done is the end of the source already copied. For "a ~= b" the token spans 2 to 4: "a " is
  // copied, "!=" added, done becomes 4, and the final append brings " b".
  size_t done = 0;
  for (const dialect::Token& tk : lex.tokens) {
    auto it = map.find(text.substr(tk.begin, tk.end - tk.begin));
    if (tk.kind == dialect::kString || it == map.end()) continue;
    out.append(text, done, tk.begin - done);
    out += it->second;
    done = tk.end;
  }
  out.append(text, done);
  return out;
}

TEST(ChunkLoader, official_parser_tests_pass_in_the_dialect) {
  const std::map<std::string, std::string> ops = {{"~=", "!="}, {"not", "!"}, {"and", "&&"}, {"or", "||"}};
  for (const char* name : {"constructs", "code", "literals", "goto", "locals"}) {
    std::string path = std::string(KORVANE_SOURCE_DIR) + "/tests/lua53/" + name + ".lua";
    std::string text = read(path);
    // read gives an empty string for a file it cannot open, so a missing test file stops here.
    ASSERT_FALSE(text.empty()) << path;
    std::string dialect = rewrite_tokens(text, ops);
    // Unchanged text would compile as stock Lua and leave the dialect path untested.
    ASSERT_NE(dialect, text) << name;
    State s;
    std::string chunkname = std::string("@") + name + ".lua";
    ASSERT_EQ(load_chunk(s.get(), dialect, chunkname.c_str(), nullptr), LUA_OK)
        << name << ": " << lua_tostring(s.get(), -1);
    std::string result = s.run();
    EXPECT_EQ(result.rfind("error: ", 0), std::string::npos) << name << ": " << result;
  }
}

// Random stock programs over a fixed set of names; the same program with those names
// replaced by UTF-8 names (and the operators by the dialect's) must give the same result.
class ProgramGenerator {
 public:
  // Both spellings come from one generated string, so the comparison holds even where another
  // standard library draws different numbers from the same seed.
  explicit ProgramGenerator(unsigned seed) : rng_(seed) {}

  // Each variable holds an integer throughout, which table.concat and the ~ operator rely on. If
  // no statement changed anything, the result would be "1,2,3,4,5,6".
  std::string program() {
    out_ = "local v1, v2, v3 = 1, 2, 3\nlocal t1 = {f1 = 4, f2 = 5}\n"
           "function t1:m1(p1) return self.f1 + p1 end\ng1 = 6\n";
    depth_ = 0;
    for (int i = 0, n = pick(5, 20); i < n; ++i) statement();
    out_ += "return table.concat({v1, v2, v3, t1.f1, t1.f2, g1}, ',')\n";
    return out_;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string var() {
    static const char* const kVars[] = {"v1", "v2", "v3", "t1.f1", "t1.f2", "g1"};
    return kVars[pick(0, 5)];
  }
  // d is the nesting depth; past 2 only a literal or a variable is drawn, which ends the
  // recursion. In case 4 the "and ... or" picks one of two numbers, since any number, 0 included,
  // counts as true in Lua.
  std::string expr(int d = 0) {
    switch (d > 2 ? pick(0, 1) : pick(0, 5)) {
      case 0: return std::to_string(pick(-3, 9));
      case 1: return var();
      case 2: return "(" + expr(d + 1) + (pick(0, 1) ? " + " : " * ") + expr(d + 1) + ")";
      case 3: return "t1:m1(" + expr(d + 1) + ")";
      case 4: return "(" + cond() + " and " + expr(d + 1) + " or " + expr(d + 1) + ")";
      default: return "((" + expr(d + 1) + ") ~ " + std::to_string(pick(0, 7)) + ")";
    }
  }
  // Operands start at depth 2, where one draw in six leads back here through case 4. Two operands
  // give a third of a condition on average, so the nesting dies out. The parentheses after not are
  // needed because it binds tighter than a comparison.
  std::string cond() {
    static const char* const kOps[] = {" < ", " ~= ", " == ", " >= "};
    std::string c = expr(2) + kOps[pick(0, 3)] + expr(2);
    return pick(0, 3) == 0 ? "not (" + c + ")" : c;
  }
  void block() {
    ++depth_;
    for (int i = 0, n = pick(1, 3); i < n; ++i) statement();
    --depth_;
  }
  // At depth 3 only assignments are drawn, so blocks nest at most three deep. No statement starts
  // with a parenthesis, which Lua could read as a call continuing the line before. Loops end
  // because var() never yields n1, w1 or i1.
  void statement() {
    int kind = depth_ > 2 ? 0 : pick(0, 6);
    switch (kind) {
      case 0: out_ += var() + " = " + expr() + "\n"; break;
      case 1:
        out_ += "for i1 = 1, " + std::to_string(pick(0, 4)) + " do\n";
        block();
        out_ += "end\n";
        break;
      case 2:
        out_ += "if " + cond() + " then\n";
        block();
        out_ += "else\n";
        block();
        out_ += "end\n";
        break;
      case 3:
        // The initializer still reads the outer v1; the block then sees the new one, whose final
        // value leaves through v2.
        out_ += "do local v1 = " + expr() + "\n";
        block();
        out_ += "v2 = v1 end\n";
        break;
      case 4:
        out_ += "local function h1(p1, p2) v3 = p1 + p2 return p1 end\nv1 = h1(" + expr() + ", " +
                expr() + ")\n";
        break;
      case 5:
        out_ += "local n1 = 0 while n1 < " + std::to_string(pick(0, 3)) + " do n1 = n1 + 1\n";
        block();
        out_ += "end\n";
        break;
      default:
        // The until condition reads w1, a local of the loop body, so the renamed local must stay
        // in scope there.
        out_ += "local n1 = 0 repeat n1 = n1 + 1 local w1 = n1\n";
        block();
        out_ += "until w1 >= " + std::to_string(pick(1, 3)) + "\n";
        break;
    }
  }

  std::mt19937 rng_;
  std::string out_;
  int depth_ = 0;
};

TEST(ChunkLoader, programs_with_utf8_names_give_the_same_results) {
  // Keys match whole tokens, so t1:m1 is renamed in two places. Names that Lua itself supplies,
  // such as table, concat and self, are left out because they must keep their spelling.
  const std::map<std::string, std::string> names = {
      {"v1", "变量"}, {"v2", "数值二"}, {"v3", "é3"}, {"t1", "表"}, {"f1", "字段"}, {"f2", "域2"},
      {"m1", "方法"}, {"g1", "全局"}, {"i1", "计数"}, {"p1", "参数"}, {"p2", "参二"}, {"h1", "函数"},
      {"n1", "次数"}, {"w1", "值"}, {"~=", "!="}, {"not", "!"}, {"and", "&&"}, {"or", "||"}};
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::string stock = ProgramGenerator(seed).program();
    std::string dialect = rewrite_tokens(stock, names);
    State a, b;
    std::string expected = a.load_and_run(stock, false);
    // A good result is only numbers and commas, so "error" anywhere means that the stock program
    // failed to load or run.
    ASSERT_EQ(expected.find("error"), std::string::npos) << stock << expected;
    EXPECT_EQ(b.load_and_run(dialect, true), expected) << "seed " << seed << "\n" << dialect;
  }
}

TEST(ChunkLoader, stock_text_loads_as_the_stock_compiler_gives_it) {
  State s;
  // continue is an ordinary name in stock Lua, so this compiles at the first attempt.
  const char* text = "local continue = 1 return continue";
  ASSERT_EQ(load_chunk(s.get(), text, "=t", nullptr), LUA_OK);
  std::string mine, stock;
  // lua_dump leaves the function on the stack and may call the writer several times, hence the
  // append. Strip is 0, so names and line numbers are compared too.
  lua_dump(s.get(), [](lua_State*, const void* p, size_t n, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
  }, &mine, 0);
  ASSERT_EQ(luaL_loadbufferx(s.get(), text, std::strlen(text), "=t", nullptr), LUA_OK);
  lua_dump(s.get(), [](lua_State*, const void* p, size_t n, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
  }, &stock, 0);
  EXPECT_EQ(mine, stock);
}

TEST(ChunkLoader, compiles_dialect_text_to_stripped_bytecode) {
  State s;
  std::string out;
  int top = lua_gettop(s.get());
  // The argument 21 reaches 名 through "...", and 21 != nil && 21 * 2 gives 42.
  ASSERT_TRUE(compile_to_bytecode(s.get(), "local 名 = ...\nreturn 名 != nil && 名 * 2", "=t", &out))
      << out;
  EXPECT_EQ(lua_gettop(s.get()), top);
  EXPECT_EQ(out.compare(0, 4, LUA_SIGNATURE), 0);
  EXPECT_EQ(out.find("__u8_"), std::string::npos);
  // Mode "b" refuses source text, so loading proves that out is a binary chunk.
  ASSERT_EQ(luaL_loadbufferx(s.get(), out.data(), out.size(), "=b", "b"), LUA_OK);
  lua_pushinteger(s.get(), 21);
  ASSERT_EQ(lua_pcall(s.get(), 1, 1, 0), LUA_OK);
  EXPECT_EQ(lua_tointeger(s.get(), -1), 42);
  lua_settop(s.get(), top);
  // The error sits on the third line, after a blank one, so the message shows that translation
  // keeps line numbers. It also replaces the bytecode left in out.
  EXPECT_FALSE(compile_to_bytecode(s.get(), "local 名 = 1\n\nx = = 1", "=t", &out));
  EXPECT_EQ(out, "t:3: unexpected symbol near '='");
  EXPECT_EQ(lua_gettop(s.get()), top);
}

}  // namespace
}  // namespace korvane::host
