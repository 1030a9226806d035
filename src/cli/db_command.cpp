// `korvane db SUBCOMMAND [OPTIONS] ARGS...`: looks at, checks, edits, exports and compacts a
// database's files from the shell. check, info and compact work on the engine alone; get,
// set, del, dump, export and import open the database through the `db` module, so values,
// keys and messages are exactly those scripts see. The configuration is not stored in the
// files, so it is given as options with the defaults of `open`.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/command.hpp"
#include "engines/codec/base64.hpp"
#include "engines/orvex/checker.hpp"
#include "engines/orvex/compactor.hpp"
#include "lua.hpp"
#include "luax/registry.hpp"
#include "modules/db_object.hpp"

namespace korvane::cli {
namespace {

using orvex::CodeSet;

// A plain array rather than a std::string, so it needs no initialisation at start-up before it is
// registered at the end of the file.
const char kUsage[] = "db SUBCOMMAND [OPTIONS] FILE ...  inspect, check, edit and compact a database";

// Shared by the help of the whole command and by sub_help for a single subcommand. The loop in
// parse must be kept in step with it, since nothing here ties the two together.
const char kOptionsHelp[] =
    "options (the configuration the database was created with; defaults as for open):\n"
    "  --addr-size N     width of addresses in bytes (2, 3, 4, 6, 8; default 4)\n"
    "  --block-size N    slots per map level (default 4096)\n"
    "  --can-each        iteration is on (the map cells hold next links)\n"
    "  --byte-order O    '<' (or le), '>' (or be), '=' (or native; the default)\n"
    "  --type            the compact value codes of db-type were bound\n";

// What parse gathers from one command line. The config holds the engine's own defaults until an
// option replaces them, and its path stays unset until db_main fills it in from args.
struct Options {
  orvex::Config config;
  CodeSet codes = CodeSet::kBase;
  bool json = false;
  bool lua = false;
  // The positional arguments in the order given, without the subcommand. db_main checks their
  // number against Sub::nargs before a handler runs, so handlers index them without checking
  // again.
  std::vector<std::string> args;
};

// One row of the subcommand table. It drives lookup, the argument count and the help texts
// together, so a new subcommand needs only a handler and a row.
struct Sub {
  const char* name;
  const char* args;
  // Written without a final full stop, because sub_help adds one and the overall list prints the
  // text as it is.
  const char* what;
  // The exact number of positional arguments; one too many is refused just like one too few.
  size_t nargs;
  int (*run)(const Options&);
  const char* details;
};

void say_error(const std::string& msg) {
  // Results already buffered for stdout go out before the message, so the order stays right when
  // both streams end in the same place.
  std::fflush(stdout);
  std::fprintf(stderr, "korvane db: %s\n", msg.c_str());
}

// ---------------------------------------------------------------- progress

// A bar on stderr for work that runs over a second, when stderr is a terminal.
class ProgressBar {
 public:
  // The clock starts here, so the bar should be created just before the work it measures.
  explicit ProgressBar(const char* label)
      : label_(label), tty_(::isatty(2) != 0), start_(std::chrono::steady_clock::now()) {}
  // Returns to the start of the line and erases it, so whatever is printed next does not share a
  // line with the bar. Nothing is written if no bar was drawn.
  ~ProgressBar() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }
  // The returned function holds a pointer to this bar, so it must not be called after the bar is
  // destroyed. Both users pass it to one engine call that runs within the bar's lifetime.
  orvex::Progress callback() {
    return [this](uint64_t done, uint64_t total) { show(done, total); };
  }

 private:
  void show(uint64_t done, uint64_t total) {
    // A total of zero would otherwise be divided by below.
    if (!tty_ || total == 0) return;
    auto elapsed = std::chrono::steady_clock::now() - start_;
    // The delay applies only to the first drawing; once the bar is visible, each later call
    // updates it.
    if (!shown_ && elapsed < std::chrono::seconds(1)) return;
    shown_ = true;
    // The first precision argument cuts the row of hashes and the second pads with blanks, so the
    // closing bracket stays in place. With done 1 and total 4, filled is 10, followed by 30 blanks
    // and 25%.
    const int width = 40, filled = int(width * double(done) / double(total));
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_, filled,
                 "########################################", width - filled, "",
                 int(100 * double(done) / double(total)));
    std::fflush(stderr);
  }
  const char* label_;
  bool tty_, shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

// ---------------------------------------------------------------- engine subcommands

bool files_exist(const std::string& path) {
  struct stat st;
  for (const char* s : {"", ".map", ".gc"}) {
    if (::stat((path + s).c_str(), &st) != 0) {
      say_error("no database at " + path + " (" + path + s + " is missing)");
      return false;
    }
  }
  return true;
}

// Returns whether the check could be carried out, not whether the database is sound: faults found
// in the files are left in *r and the result is still true. On false the message has already been
// printed.
bool run_check(const Options& o, orvex::Report* r, const char* label) {
  if (!files_exist(o.config.path)) return false;
  orvex::MappedFiles files;
  Status st = files.open(o.config.path);
  ProgressBar bar(label);
  if (st.ok()) st = orvex::check_files(files.views(), o.config, o.codes, r, bar.callback());
  if (!st.ok()) say_error(st.message());
  return st.ok();
}

void print_faults(const orvex::Report& r, FILE* out) {
  for (const orvex::Fault& f : r.faults) {
    std::fprintf(out, "%s @0x%llx: %s\n", f.file.c_str(), (unsigned long long)f.offset,
                 f.what.c_str());
  }
  // The report can count more faults than it lists. With faults_total 250 and 100 listed, the last
  // line says that 150 more exist.
  if (r.faults_total > r.faults.size()) {
    std::fprintf(out, "... and %llu more\n", (unsigned long long)(r.faults_total - r.faults.size()));
  }
}

int db_check(const Options& o) {
  orvex::Report r;
  if (!run_check(o, &r, "check")) return 1;
  print_faults(r, stdout);
  // Reaching this point means the walk finished, so the exit status now depends on the faults
  // alone.
  if (!r.sound()) {
    std::printf("%llu faults\n", (unsigned long long)r.faults_total);
    return 1;
  }
  std::printf("ok: %llu members, %llu sub-databases\n", (unsigned long long)r.slots,
              (unsigned long long)r.sub_databases);
  return 0;
}

// Runs the same full walk as db_check, because the counts come from its report. Faults add a line
// at the end but do not change the exit status, unlike in db_check.
int db_info(const Options& o) {
  orvex::Report r;
  if (!run_check(o, &r, "info")) return 1;
  const orvex::Config& c = o.config;
  auto u = [](uint64_t v) { return (unsigned long long)v; };
  // The width of one map cell: an address, and a second one for the next link when iteration is
  // on. With addr_size 4 and can_each a cell has 8 bytes, so a map of 32768 bytes is shown as 4096
  // cells.
  const uint64_t w = uint64_t(c.addr_size) * (c.can_each ? 2 : 1);
  std::printf("file:            %s\n", c.path.c_str());
  std::printf("version:         %u\n", unsigned(r.version));
  std::printf("configuration:   addr_size=%d block_size=%llu can_each=%s byte_order=%c codes=%s\n",
              c.addr_size, u(c.block_size), c.can_each ? "true" : "false", c.byte_order,
              o.codes == CodeSet::kBase ? "base" : "type");
  std::printf("root pointers:   start=%llu last=%llu\n", u(r.root_start), u(r.root_last));
  std::printf("members:         %llu (root %llu, sub-databases %llu)\n", u(r.slots),
              u(r.root_members), u(r.sub_databases));
  std::printf("levels:          %llu\n", u(r.levels));
  std::printf("main file:       %llu bytes (%llu in records)\n", u(r.main_size), u(r.record_bytes));
  std::printf("map file:        %llu bytes (%llu cells)\n", u(r.map_size), u(r.map_size / w));
  std::printf("free-space file: %llu bytes (%llu entries, %llu empty)\n", u(r.gc_size),
              u(r.free_entries), u(r.empty_entries));
  std::printf("free bytes:      %llu\n", u(r.free_bytes));
  if (!r.sound()) {
    std::printf("faults:          %llu (korvane db check lists them)\n", u(r.faults_total));
  }
  return 0;
}

int db_compact(const Options& o) {
  if (!files_exist(o.config.path)) return 1;
  orvex::CompactResult result;
  Status st;
  {
    // The inner block destroys the bar, and so clears its line, before the result or the error is
    // printed.
    ProgressBar bar("compact");
    st = orvex::compact_database(o.config, o.codes, &result, bar.callback());
  }
  if (!st.ok()) {
    say_error(st.message() + " (" + o.config.path + " is unchanged)");
    return 1;
  }
  std::printf("%llu members; %llu bytes before, %llu after\n", (unsigned long long)result.members,
              (unsigned long long)result.old_bytes, (unsigned long long)result.new_bytes);
  return 0;
}

// ---------------------------------------------------------------- values as text

// The members of every database node as the map holds them (map order), for databases
// without iteration: a member belongs to the sub-database whose node its key's first
// addr_size bytes name; a root key placed by its value is an integer key.
struct MemberIndex {
  struct Name {
    // The key without its node prefix, copied out of the mapped file so that it outlives the
    // mapping.
    std::string text;
    // True when the text must be pushed as a Lua integer. Looking up "17" as a string would search
    // another column than the one where the integer 17 was stored.
    bool integer;
  };
  // Keyed by the node id that a database object gives as node_id. A database without members has
  // no entry at all, which members treats as empty.
  std::unordered_map<uint64_t, std::vector<Name>> by_node;
};

// Works in two passes over the map's records. The first collects the readable records and the
// nodes of all sub-databases; the second assigns each key to its database. One pass would not do,
// because a member can come earlier in the map than the record of the sub-database it belongs to.
Status build_index(const Options& o, MemberIndex* index) {
  orvex::MappedFiles files;
  Status st = files.open(o.config.path);
  if (!st.ok()) return st;
  const orvex::FileViews v = files.views();
  const orvex::Layout layout(o.config.addr_size, o.config.byte_order);
  // A cell is just one address wide here, because module_dump builds the index only when can_each
  // is off.
  const uint64_t a = uint64_t(o.config.addr_size), w = a, block = o.config.block_size;
  orvex::RecordReader records(v.main, o.config, o.codes);
  struct Found {
    uint64_t cell;
    orvex::RecordView rec;
  };
  std::vector<Found> found;
  std::unordered_set<uint64_t> nodes;
  // The first cell is skipped, so cell numbers start at 1. The bound leaves out an incomplete cell
  // at the end of the file.
  for (uint64_t off = w; off + a <= v.map.size(); off += w) {
    const uint64_t addr = orvex::load_uint(layout, v.map.data() + off, int(a));
    orvex::RecordView rec;
    if (addr == 0 || !records.read(addr, &rec).ok()) continue;  // `check` reports those
    // A sub-database is known by where its payload starts; that offset is the node id its members'
    // keys begin with.
    if (rec.code == orvex::sub_db_code(o.codes)) nodes.insert(rec.payload_start);
    found.push_back({off / w, rec});
  }
  for (const Found& f : found) {
    const std::string_view key = f.rec.key;
    // A key shorter than an address cannot carry a prefix, and gets 0. With addr_size 4, a 9-byte
    // key whose first four bytes read as 120 belongs to node 120 if a sub-database starts there,
    // under the name formed by its other 5 bytes; otherwise it is a root key with all 9 bytes.
    const uint64_t node =
        key.size() >= a && !nodes.empty() ? orvex::load_uint(layout, key.data(), int(a)) : 0;
    if (nodes.count(node)) {
      index->by_node[node].push_back({std::string(key.substr(a)), false});
      continue;
    }
    // The column within a level, counted from 1 to block. With 4096 slots per level, cell 4096 is
    // column 4096, and cell 4097 is column 1 of the next level.
    const uint64_t column = (f.cell - 1) % block + 1;
    char* end = nullptr;
    const std::string text(key);
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // The file keeps an integer key as decimal text, so only its place tells it from a string. It
    // counts as an integer when the whole text is a positive number without a leading zero, the
    // text's hash does not lead to this column and the number does. If both lead here, the key
    // stays a string.
    const bool integer = !text.empty() && text[0] != '0' && end == text.c_str() + text.size() &&
                         n > 0 && orvex::column_of(orvex::hash_text(key), block) != column &&
                         orvex::column_of(n, block) == column;
    index->by_node[orvex::kRootNode].push_back({text, integer});
  }
  return Status::Ok();
}

// Turns Lua values into Lua text or JSON by appending to a string. The methods call each other:
// value picks the form, and table and database call value again for what they hold. Errors are
// raised as Lua errors, so it must run inside a protected call.
class Renderer {
 public:
  Renderer(lua_State* L, bool json, const MemberIndex* index = nullptr)
      : L_(L), json_(json), index_(index) {}
  // Renders the value at idx (a sub-database object as its members).
  void value(int idx, std::string* out, int depth = 0);
  void key(int idx, std::string* out);
  // Calls fn(name index, value index) for each member of the database object at idx.
  template <typename Fn>
  void members(int idx, Fn&& fn);

 private:
  void lua_string(std::string_view s, std::string* out);
  void json_string(std::string_view s, std::string* out);
  void number(int idx, std::string* out);
  void table(int idx, std::string* out, int depth);
  void database(int idx, std::string* out, int depth);
  lua_State* L_;
  bool json_;
  // Not owned, and null when members are to be found with the module's iterator. When set, the
  // index must outlive the renderer.
  const MemberIndex* index_;
};

// A table that contains itself has no end, so the depth limit is what stops value from recursing
// forever on it.
constexpr int kMaxDepth = 200;

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
size_t utf8_sequence(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

void Renderer::lua_string(std::string_view s, std::string* out) {
  out->push_back('"');
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    switch (ch) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        // Well-formed UTF-8 stays readable, while control characters and stray bytes become
        // decimal escapes that Lua reads back as the same byte. A lone byte E9 comes out as \233.
        if (ch < 32 || ch == 127 || (ch >= 128 && utf8_sequence(s, i) == 0)) {
          char buf[8];
          // \ddd always three digits, so a digit after it cannot join the escape
          std::snprintf(buf, sizeof buf, "\\%03u", unsigned(ch));
          out->append(buf);
        } else if (size_t n = utf8_sequence(s, i); n > 1) {
          out->append(s.substr(i, n));
          // The loop adds one more itself, so only the rest of the sequence is skipped here.
          i += n - 1;
        } else {
          out->push_back(char(ch));
        }
    }
  }
  out->push_back('"');
}

// Text that is not UTF-8 keeps its bytes as \u00XX escapes (each byte as a Latin-1 character).
void Renderer::json_string(std::string_view s, std::string* out) {
  out->push_back('"');
  for (size_t i = 0; i < s.size();) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    // The loop head does not advance i: a whole sequence moves it by n and goes on at once, while
    // each escaped byte falls through to the single step at the end.
    size_t n = utf8_sequence(s, i);
    if (ch == '"' || ch == '\\') {
      out->push_back('\\');
      out->push_back(char(ch));
    } else if (ch == '\n') {
      out->append("\\n");
    } else if (ch == '\t') {
      out->append("\\t");
    } else if (ch < 32 || ch == 127 || n == 0) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(ch));
      out->append(buf);
    } else {
      out->append(s.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  out->push_back('"');
}

void Renderer::number(int idx, std::string* out) {
  char buf[64];
  // Integers are handled first, because going through a double would lose digits above 2^53.
  if (lua_isinteger(L_, idx)) {
    std::snprintf(buf, sizeof buf, "%lld", (long long)lua_tointeger(L_, idx));
    out->append(buf);
    return;
  }
  double d = lua_tonumber(L_, idx);
  if (!std::isfinite(d)) {
    // JSON has no form for these values, so they become null. In Lua text they are written as
    // divisions that give the same kind of value when evaluated.
    out->append(json_ ? "null" : std::isnan(d) ? "0/0" : d > 0 ? "1/0" : "-1/0");
    return;
  }
  // 17 significant digits are enough to get the same double back, at the cost of longer text: 0.1
  // prints as 0.10000000000000001. A float 3 prints as 3 and gets its .0 below.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  std::string s = buf;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // stays a float when read back
  out->append(s);
}

// Writes a member's name, and also serves value for strings. In JSON an integer stays bare, so in
// a dump line the integer key 5 differs from the string key "5"; floats and booleans are quoted.
// The result is therefore not always fit as a JSON object key, and table and database quote
// numbers themselves.
void Renderer::key(int idx, std::string* out) {
  idx = lua_absindex(L_, idx);
  if (lua_type(L_, idx) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L_, idx, &n);
    // The length is passed along because Lua strings may contain zero bytes.
    json_ ? json_string({s, n}, out) : lua_string({s, n}, out);
  } else if (lua_type(L_, idx) == LUA_TNUMBER) {
    if (json_ && !lua_isinteger(L_, idx)) {
      std::string n;
      number(idx, &n);
      json_string(n, out);
      return;
    }
    number(idx, out);
  } else if (lua_type(L_, idx) == LUA_TBOOLEAN) {
    out->append(json_ ? (lua_toboolean(L_, idx) ? "\"true\"" : "\"false\"")
                      : (lua_toboolean(L_, idx) ? "true" : "false"));
  } else {
    json_string(luaL_typename(L_, idx), out);
  }
}

// Expects an absolute index, which value provides; a relative one would point elsewhere as soon as
// lua_pushnil pushes the first key.
void Renderer::table(int idx, std::string* out, int depth) {
  const lua_Integer n = lua_Integer(lua_rawlen(L_, idx));
  lua_Integer count = 0;
  lua_pushnil(L_);
  while (lua_next(L_, idx)) {
    ++count;
    lua_pop(L_, 1);
  }
  // An array needs as many entries as the raw length, and at least one. So {10, 20} gives [10,20],
  // while {10, x=1} has length 1 but 2 entries and becomes an object with the keys "1" and "x". An
  // empty table gives {}.
  const bool array = json_ && count == n && n > 0;
  out->push_back(array ? '[' : '{');
  bool first = true;
  if (array) {
    for (lua_Integer i = 1; i <= n; ++i) {
      if (!first) out->push_back(',');
      first = false;
      lua_rawgeti(L_, idx, i);
      value(-1, out, depth + 1);
      lua_pop(L_, 1);
    }
  } else {
    lua_pushnil(L_);
    while (lua_next(L_, idx)) {
      if (!first) out->append(json_ ? "," : ", ");
      first = false;
      if (json_) {
        // The key on the stack must not be converted in place, or lua_next would lose its
        // position. Only real strings reach lua_tolstring; other keys are formatted from their
        // value.
        if (lua_type(L_, -2) == LUA_TSTRING) key(-2, out);
        else {
          std::string k;
          // JSON object keys must be strings, so the key is first written as Lua text by a second
          // renderer and then quoted: 5 becomes "5" and true becomes "true".
          Renderer(L_, false).key(-2, &k);
          json_string(k, out);
        }
        out->push_back(':');
      } else {
        out->push_back('[');
        key(-2, out);
        out->append("] = ");
      }
      value(-1, out, depth + 1);
      lua_pop(L_, 1);
    }
  }
  out->push_back(array ? ']' : '}');
}

// Walks the names in the index when iteration is off and an index was given, and uses the module's
// each otherwise. The callback gets absolute stack indices and may leave values above them, since
// the stack is cut back after each member and restored at the end.
template <typename Fn>
void Renderer::members(int idx, Fn&& fn) {
  idx = lua_absindex(L_, idx);
  const int top = lua_gettop(L_);
  db::push_db_module(L_);
  const int module = lua_gettop(L_);
  lua_getfield(L_, idx, "can_each");
  const bool can_each = lua_toboolean(L_, -1);
  lua_getfield(L_, idx, "node_id");
  const uint64_t node = uint64_t(lua_tointeger(L_, -1));
  lua_pop(L_, 2);
  if (!can_each && index_) {
    auto it = index_->by_node.find(node);
    // No entry for this node means that the database is empty, so the callback is not called at
    // all.
    if (it == index_->by_node.end()) return lua_settop(L_, top);
    for (const MemberIndex::Name& n : it->second) {
      if (n.integer) lua_pushinteger(L_, lua_Integer(std::strtoll(n.text.c_str(), nullptr, 10)));
      else lua_pushlstring(L_, n.text.data(), n.text.size());
      const int name = lua_gettop(L_);
      lua_getfield(L_, module, "get");
      lua_pushvalue(L_, idx);
      lua_pushvalue(L_, name);
      lua_call(L_, 2, 1);
      fn(name, name + 1);
      // Drops name, value and leftovers but keeps the module, so a large database does not make
      // the stack grow.
      lua_settop(L_, module);
    }
    return lua_settop(L_, top);
  }
  lua_getfield(L_, module, "each");
  lua_pushvalue(L_, idx);
  lua_call(L_, 1, 1);
  const int iter = lua_gettop(L_);
  for (;;) {
    lua_pushvalue(L_, iter);
    // The iterator is called without arguments and keeps its own position; nil marks the end.
    lua_call(L_, 0, 1);
    if (lua_isnil(L_, -1)) break;
    const int member = lua_gettop(L_);
    // What the iterator gives is not the name to print: real_name turns it into that, while get
    // takes it unchanged. From the member upwards the stack then holds member, name and value,
    // which explains the two indices passed to fn.
    lua_getfield(L_, module, "real_name");
    lua_pushvalue(L_, idx);
    lua_pushvalue(L_, member);
    lua_call(L_, 2, 1);
    lua_getfield(L_, module, "get");
    lua_pushvalue(L_, idx);
    lua_pushvalue(L_, member);
    lua_call(L_, 2, 1);
    fn(member + 1, member + 2);
    lua_settop(L_, iter);
  }
  lua_settop(L_, top);
}

void Renderer::database(int idx, std::string* out, int depth) {
  out->append(json_ ? "{" : "TYPE_DB{");
  bool first = true;
  // The callback and value call each other for nested sub-databases, each one level deeper, so the
  // depth limit covers them as well as tables.
  members(idx, [&](int name, int value_idx) {
    if (!first) out->append(json_ ? "," : ", ");
    first = false;
    if (json_) {
      std::string k;
      if (lua_type(L_, name) == LUA_TSTRING) key(name, &k);
      else {
        std::string text;
        Renderer(L_, false).key(name, &text);
        json_string(text, &k);
      }
      out->append(k).push_back(':');
    } else {
      out->push_back('[');
      key(name, out);
      out->append("] = ");
    }
    value(value_idx, out, depth + 1);
  });
  out->push_back('}');
}

void Renderer::value(int idx, std::string* out, int depth) {
  idx = lua_absindex(L_, idx);
  if (depth > kMaxDepth) luaL_error(L_, "values nested deeper than %d levels", kMaxDepth);
  // Every level keeps some values on the stack while the next one is rendered, and Lua does not
  // grow the stack by itself for C code.
  luaL_checkstack(L_, 8, "nested values");
  switch (lua_type(L_, idx)) {
    case LUA_TNIL: out->append(json_ ? "null" : "nil"); break;
    case LUA_TBOOLEAN: out->append(lua_toboolean(L_, idx) ? "true" : "false"); break;
    case LUA_TNUMBER: number(idx, out); break;
    case LUA_TSTRING: key(idx, out); break;
    case LUA_TFUNCTION: {
      db::push_string_function(L_, "dump");
      lua_pushvalue(L_, idx);
      // Asks string.dump to strip debug information. A C function cannot be dumped, so it raises
      // an error here.
      lua_pushboolean(L_, 1);
      lua_call(L_, 2, 1);
      size_t n = 0;
      const char* code = lua_tolstring(L_, -1, &n);
      if (json_) {
        // Bytecode is arbitrary binary data, so JSON carries it as base64, wrapped in an object
        // that sets it apart from a plain string.
        out->append("{\"function\":\"").append(codec::base64_encode({code, n})).append("\"}");
      } else {
        out->append("load(");
        lua_string({code, n}, out);
        out->push_back(')');
      }
      lua_pop(L_, 1);
      break;
    }
    case LUA_TTABLE:
      // A database object is itself a table to Lua, so this test has to come before the plain
      // table form.
      if (db::is_database(L_, idx)) database(idx, out, depth);
      else table(idx, out, depth);
      break;
    // Userdata and threads have no text form; their type name is written in quotes in both
    // formats.
    default: json_string(luaL_typename(L_, idx), out);
  }
}

// ---------------------------------------------------------------- module subcommands

struct Call {
  const Options* o;
  const Sub* sub;
  int status = 0;
};

// Pushes the argument as a key or value: its text, or with --lua the value of the Lua
// expression it is (evaluated in an empty environment).
void push_argument(lua_State* L, const Options& o, const std::string& arg) {
  if (!o.lua) {
    lua_pushlstring(L, arg.data(), arg.size());
    return;
  }
  // Makes the expression a chunk that returns it, so 5 gives an integer and {a=1} a table. Mode
  // "t" accepts source text only, and a syntax error is raised as a Lua error for protected_run's
  // caller to report.
  std::string chunk = "return " + arg;
  if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=argument", "t") != LUA_OK) lua_error(L);
  lua_newtable(L);
  // The first upvalue of a loaded chunk is its environment, so with an empty table there global
  // names read as nil. If there is no such upvalue, the table was not popped and is removed here.
  if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  lua_call(L, 0, 1);
}

// Expects the nargs arguments already on top of the stack, and replaces them with nresults
// results. The function is fetched last and then moved below them: with two arguments, a b f
// becomes f a b.
void call_module(lua_State* L, const char* fn, int nargs, int nresults) {
  db::push_db_module(L);
  lua_getfield(L, -1, fn);
  lua_remove(L, -2);
  lua_insert(L, -1 - nargs);
  lua_call(L, nargs, nresults);
}

// Opens o.config.path with the module (after binding db-type with --type and db-pack);
// leaves the database object on top.
void open_database(lua_State* L, const Options& o) {
  lua_getglobal(L, "require");
  lua_pushliteral(L, "db");
  lua_call(L, 1, 1);
  // Remembered as an absolute index, because the extensions and the options table are pushed above
  // it.
  const int module = lua_gettop(L);
  for (const char* ext : {"db-type", "db-pack"}) {
    if (std::strcmp(ext, "db-type") == 0 && o.codes != CodeSet::kCompact) continue;
    lua_getglobal(L, "require");
    lua_pushstring(L, ext);
    lua_call(L, 1, 1);
    lua_getfield(L, -1, "bind");
    lua_pushvalue(L, module);
    lua_call(L, 1, 0);
    lua_pop(L, 1);
  }
  lua_getfield(L, module, "open");
  lua_createtable(L, 0, 5);
  lua_pushstring(L, o.config.path.c_str());
  lua_setfield(L, -2, "path");
  lua_pushinteger(L, lua_Integer(o.config.addr_size));
  lua_setfield(L, -2, "addr_size");
  lua_pushinteger(L, lua_Integer(o.config.block_size));
  lua_setfield(L, -2, "block_size");
  lua_pushboolean(L, o.config.can_each);
  lua_setfield(L, -2, "can_each");
  // The order is a single character, and the zero after it makes it a C string.
  const char order[2] = {o.config.byte_order, 0};
  lua_pushstring(L, order);
  lua_setfield(L, -2, "byte_order");
  lua_call(L, 1, 1);
  // Taking the module out from below leaves the database object as the only value added.
  lua_remove(L, module);
}

void close_database(lua_State* L, int d) {
  lua_pushvalue(L, d);
  call_module(L, "close", 1, 0);
}

// Written by length, so the text is not cut at a zero byte.
void write_line(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

int no_member(const Options& o) {
  say_error("no member " + o.args[1] + " in " + o.config.path);
  return 1;
}

// Whether the open database (on top of the stack) holds the member the command names.
bool module_has(lua_State* L, const Options& o) {
  // A copy of the database goes in as the first argument, because the call consumes its arguments
  // and the original must stay on top for the handler.
  lua_pushvalue(L, -1);
  push_argument(L, o, o.args[1]);
  call_module(L, "has", 2, 1);
  const bool has = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return has;
}

int module_get(lua_State* L, const Options& o) {
  // Asks for the member first, so that a missing one gives a message and status 1. With --lua the
  // key expression is evaluated once for this test and again for the get.
  if (!module_has(L, o)) return no_member(o);
  lua_pushvalue(L, -1);
  push_argument(L, o, o.args[1]);
  call_module(L, "get", 2, 1);
  std::string out;
  Renderer(L, o.json).value(-1, &out);
  write_line(out);
  lua_pop(L, 1);
  return 0;
}

int module_set(lua_State* L, const Options& o) {
  // The arguments are pushed in the order set takes them: database, key, value.
  lua_pushvalue(L, -1);
  push_argument(L, o, o.args[1]);
  push_argument(L, o, o.args[2]);
  call_module(L, "set", 3, 0);
  return 0;
}

int module_del(lua_State* L, const Options& o) {
  if (!module_has(L, o)) return no_member(o);
  lua_pushvalue(L, -1);
  push_argument(L, o, o.args[1]);
  call_module(L, "del", 2, 0);
  return 0;
}

int module_dump(lua_State* L, const Options& o) {
  MemberIndex index;
  // Without next links the module's iterator is not used; the names are read from the map file
  // instead, and the index lives until the walk below is over.
  if (!o.config.can_each) {
    Status st = build_index(o, &index);
    if (!st.ok()) return luaL_error(L, "%s", st.message().c_str());
  }
  Renderer r(L, o.json, o.config.can_each ? nullptr : &index);
  r.members(-1, [&](int name, int value) {
    std::string line;
    if (o.json) {
      line = "{\"key\":";
      r.key(name, &line);
      line += ",\"value\":";
      r.value(value, &line);
      line += "}";
    } else {
      line = "[";
      r.key(name, &line);
      line += "] = ";
      r.value(value, &line);
    }
    // Each line is written as soon as it is complete, so only one member's text is held at a time.
    // If a later member raises an error, the lines before it have already been printed.
    write_line(line);
  });
  return 0;
}

int module_export(lua_State* L, const Options& o) {
  lua_pushvalue(L, -1);
  lua_pushstring(L, o.args[1].c_str());
  call_module(L, "output", 2, 0);
  return 0;
}

int module_import(lua_State* L, const Options& o) {
  lua_pushvalue(L, -1);
  // For import the archive comes first on the command line, and the database path is args[1].
  lua_pushstring(L, o.args[0].c_str());
  call_module(L, "input", 2, 0);
  return 0;
}

// Carries the request through lua_pcall, which passes only Lua values: a light userdata points to
// this struct on the stack of with_module. The status is separate from the pcall result, so "no
// such member" is not a Lua error.
struct ModuleRun {
  const Options* o;
  int (*fn)(lua_State*, const Options&);
  int status;
};

// Runs under lua_pcall, so an error in opening, in the handler or in closing ends up in
// with_module. An error in the handler skips the close below, and the state is then ended by
// lua_close.
int protected_run(lua_State* L) {
  auto* run = static_cast<ModuleRun*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  open_database(L, *run->o);
  const int d = lua_gettop(L);
  run->status = run->fn(L, *run->o);
  // Whatever the handler left above the database is dropped before the close.
  lua_settop(L, d);
  close_database(L, d);
  return 0;
}

int with_module(const Options& o, int (*fn)(lua_State*, const Options&), bool may_create) {
  struct stat st;
  if (!may_create && !files_exist(o.config.path)) return 1;
  // For set and import a missing main file means a new database. If the main file exists, its two
  // companions must exist too, or the command stops before opening anything.
  if (may_create && ::stat(o.config.path.c_str(), &st) == 0 && !files_exist(o.config.path)) return 1;
  lua_State* L = luaL_newstate();
  if (L == nullptr) {
    say_error("not enough memory");
    return 1;
  }
  luaL_openlibs(L);
  luax::install_builtins(L);
  ModuleRun run{&o, fn, 0};
  lua_pushcfunction(L, protected_run);
  lua_pushlightuserdata(L, &run);
  int status = 0;
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    // lua_tostring gives null for an error object that is neither a string nor a number, such as a
    // table.
    say_error(msg ? msg : "error object is not a string");
    status = 1;
  } else {
    status = run.status;
  }
  lua_close(L);
  std::fflush(stdout);
  return status;
}

int db_get(const Options& o) { return with_module(o, module_get, false); }
int db_set(const Options& o) { return with_module(o, module_set, true); }
int db_del(const Options& o) { return with_module(o, module_del, false); }
int db_dump(const Options& o) { return with_module(o, module_dump, false); }
int db_export(const Options& o) { return with_module(o, module_export, false); }
int db_import(const Options& o) { return with_module(o, module_import, true); }

// ---------------------------------------------------------------- the command

const Sub kSubs[] = {
    {"info", "FILE", "header fields, configuration, members, levels and file sizes", 1, db_info,
     "Shows what the files hold. Writes nothing.\n"},
    {"check", "FILE", "walk every slot, record, chain and free range; list the faults", 1,
     db_check,
     "Exit status 0 when the files are sound; 1 with one line per fault (file, offset, what)\n"
     "otherwise. Writes nothing.\n"},
    {"dump", "FILE [--json]", "every member, one per line, as Lua text or JSON", 1, db_dump,
     "Lines are `[name] = value` in Lua text, or {\"key\":...,\"value\":...} with --json;\n"
     "sub-databases are nested (TYPE_DB{...}, or a JSON object). In insertion order with\n"
     "--can-each; without it in the order of the map.\n"},
    {"get", "FILE KEY", "print the value of one member", 2, db_get,
     "Exit status 1 when there is no such member. --json prints JSON; --lua reads KEY as a\n"
     "Lua expression (so 5 is the integer key 5).\n"},
    {"set", "FILE KEY VALUE", "store VALUE under KEY (a new database when FILE is absent)", 3,
     db_set, "KEY and VALUE are texts; with --lua each is a Lua expression (5, 1.5, true, {a=1}).\n"},
    {"del", "FILE KEY", "delete one member", 2, db_del,
     "Exit status 1 when there is no such member. --lua as for get.\n"},
    {"export", "FILE ARCHIVE", "write the database to an archive (the db-pack format)", 2,
     db_export, "Needs --can-each, as export does in scripts.\n"},
    {"import", "ARCHIVE FILE", "store an archive's members into a database", 2, db_import,
     "FILE is created when absent; members the archive does not name are kept.\n"},
    {"compact", "FILE", "rewrite the database without free space", 1, db_compact,
     "Writes FILE.compact (and its companions), checks it, then moves it over FILE. On any\n"
     "failure the old files stay as they were. The database must pass check first.\n"},
};

// Names must match exactly. The result points into the static table, and null means there is no
// such subcommand.
const Sub* find_sub(const std::string& name) {
  for (const Sub& s : kSubs)
    if (name == s.name) return &s;
  return nullptr;
}

int sub_help(const Sub& s) {
  std::printf("usage: korvane db %s [OPTIONS] %s\n\n%s.\n\n%s\n%s", s.name, s.args, s.what,
              s.details, kOptionsHelp);
  // parse accepts --json and --lua everywhere, but they are listed only for the subcommands that
  // print or read single values.
  if (std::strcmp(s.name, "get") == 0 || std::strcmp(s.name, "set") == 0 ||
      std::strcmp(s.name, "del") == 0 || std::strcmp(s.name, "dump") == 0) {
    std::printf("  --json            values as JSON\n  --lua             KEY and VALUE are Lua expressions\n");
  }
  return 0;
}

int usage_error(const std::string& msg, const Sub* s) {
  say_error(msg);
  if (s) std::fprintf(stderr, "usage: korvane db %s [OPTIONS] %s\n", s->name, s->args);
  else std::fprintf(stderr, "`korvane db --help` lists the subcommands\n");
  return kUsageError;
}

bool parse_number(const std::string& text, uint64_t* out) {
  // strtoull takes a minus sign and wraps the result, so -1 would become the largest 64-bit
  // number.
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it, so an older error would make a good
  // number fail.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // Text after the digits, as in 12k, leaves end before the terminator and is refused.
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

// Parses the options; returns a usage message, empty when all is well.
std::string parse(const std::vector<std::string>& args, Options* o) {
  // Starts at 1 because args[0] is the subcommand. Options and positional arguments may be mixed
  // in any order.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so that the loop does not
    // read it as a positional argument. Returns false when the option is the last argument.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    uint64_t n = 0;
    if (a == "--can-each") o->config.can_each = true;
    else if (a == "--type") o->codes = CodeSet::kCompact;
    else if (a == "--json") o->json = true;
    else if (a == "--lua") o->lua = true;
    else if (a == "--addr-size") {
      if (!value(&v) || !parse_number(v, &n) || n < 1 || n > 8) return "--addr-size takes 1 to 8";
      o->config.addr_size = int(n);
    } else if (a == "--block-size") {
      if (!value(&v) || !parse_number(v, &n) || n < 1) return "--block-size takes a positive number";
      o->config.block_size = n;
    } else if (a == "--byte-order") {
      if (!value(&v)) return "--byte-order takes <, > or =";
      if (v == "<" || v == "le" || v == "little") o->config.byte_order = '<';
      else if (v == ">" || v == "be" || v == "big") o->config.byte_order = '>';
      else if (v == "=" || v == "native") o->config.byte_order = '=';
      else return "--byte-order takes <, > or =";
    } else if (a == "--") {
      // Everything after -- is positional, which allows keys and values that start with two
      // dashes.
      o->args.insert(o->args.end(), args.begin() + long(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return "unknown option " + a;
    } else {
      o->args.push_back(a);
    }
  }
  return "";
}

int db_main(const std::vector<std::string>& args) {
  if (args.empty()) return usage_error("no subcommand given", nullptr);
  const Sub* s = find_sub(args[0]);
  if (!s) return usage_error("unknown subcommand '" + args[0] + "'", nullptr);
  // Help is looked for before parsing, so it works without the other arguments. The search stops
  // at --, so a key that is literally -h can be given after it.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (args[i] == "--help" || args[i] == "-h") return sub_help(*s);
  }
  Options o;
  std::string err = parse(args, &o);
  if (!err.empty()) return usage_error(err, s);
  if (o.args.size() != s->nargs) return usage_error("wrong number of arguments", s);
  // Import names its archive first, so its database path is the second argument; for all others it
  // is the first.
  o.config.path = std::strcmp(s->name, "import") == 0 ? o.args[1] : o.args[0];
  // Runs after parsing, so the options are judged together and a refused combination is a usage
  // error before any file is touched.
  Status st = orvex::Database::check_config(o.config);
  if (!st.ok()) return usage_error(st.message(), s);
  return s->run(o);
}

std::string details() {
  std::string d = "subcommands:\n";
  for (const Sub& s : kSubs) {
    char line[256];
    // A row longer than the buffer would be cut and lose its line break, so keep the texts in the
    // table short.
    std::snprintf(line, sizeof line, "  %-8s %-16s %s\n", s.name, s.args, s.what);
    d += line;
  }
  return d + "\n" + kOptionsHelp + "\n`korvane db SUBCOMMAND --help` describes one subcommand.\n";
}

// Built once at start-up and kept for the whole run, because the registration below takes only a
// pointer to its characters. It stands before that registration so that it is initialised first.
const std::string kDetails = details();

KORVANE_COMMAND_HELP("db", db_main, kUsage, kDetails.c_str());

}  // namespace
}  // namespace korvane::cli
