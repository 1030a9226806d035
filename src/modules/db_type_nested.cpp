// Writing: a stack of frames (a table or a database node, with a state SOT, INDEX, KEY or
// VALUE); the frame's container, the iterator of a database node and the entry in hand live
// in four work tables indexed by depth. Reading: the engine checks the data, then walks it
// and hands each node to LuaSink, which keeps the open containers and pending keys in two
// work tables indexed by depth.
#include "modules/db_type_nested.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "luax/luax.hpp"
#include "modules/db_object.hpp"
#include "modules/db_value.hpp"

namespace korvane::db {
namespace {

using orvex::nested::Dialect;
namespace nested = orvex::nested;

constexpr size_t kFlushAbove = 4096;
constexpr size_t kCycleCheckFrom = 64;

[[noreturn]] void fail(lua_State* L, const char* prefix, std::string_view what) {
  luax::raise_message(L, std::string(prefix) + "::" + std::string(what));
}

// Accepts the integer subtype alone: 3.0 or "3" counts as absent. On false *v is untouched, and
// the stack is balanced either way.
bool int_field(lua_State* L, int t, const char* name, lua_Integer* v) {
  bool ok = lua_getfield(L, t, name) == LUA_TNUMBER && lua_isinteger(L, -1);
  if (ok) *v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return ok;
}

// A string field; the view stays valid while the object holds the string.
bool str_field(lua_State* L, int t, const char* name, std::string_view* v) {
  // A number is not taken as text, so a `key` of 5 is reported as a missing field.
  bool ok = lua_getfield(L, t, name) == LUA_TSTRING;
  if (ok) *v = luax::to_view(L, -1);
  lua_pop(L, 1);
  return ok;
}

// Each step writes the next piece of the innermost container or opens a new frame, so depth costs
// heap memory instead of C stack. frames_ and path_ grow and shrink together, and a frame's
// position selects its element in the four work tables.
class Encoder {
 public:
  Encoder(lua_State* L, int main, Dialect dialect, const char* prefix, std::string* out,
          orvex::ArchiveWriter* file)
      : L_(L), main_(main), dialect_(dialect), prefix_(prefix), out_(out), file_(file) {}

  // idx must be absolute, because four tables are pushed before it is used. The stack ends as it
  // began.
  void run(int idx) {
    for (int s = 0; s < 4; ++s) lua_newtable(L_);
    work_ = lua_gettop(L_) - 3;
    lua_pushvalue(L_, idx);
    if (!container(lua_gettop(L_))) fail(L_, prefix_, "不支持的类型::" + kind_name(-1));
    while (!frames_.empty()) {
      step();
      // Checked between steps, so a single long string is appended whole before it is written out;
      // the limit does not bound the buffer's size.
      if (file_ && out_->size() > kFlushAbove) {
        Status st = file_->write(*out_);
        if (!st.ok()) raise(L_, st);
        out_->clear();
      }
    }
    lua_settop(L_, work_ - 1);
  }

 private:
  enum Kind : uint8_t { kTable, kDb };
  enum State : uint8_t { kSot, kIndex, kKey, kValue };
  struct Frame {
    Kind kind;
    State state;
    // Tells whether the entry slots hold an entry still to be written.
    bool has_entry;
    // The array index expected next; it matters in state kIndex.
    lua_Integer index;
  };
  // A frame's slots: element d + 1 (d 0-based) of four work tables. Every slot of a frame is
  // written when it is pushed, so the tables stay dense arrays.
  enum Slot { kContainer = 0, kIterator = 1, kEntryKey = 2, kEntryValue = 3 };

  // Depth 0 with kEntryKey, for example, is element 1 of the table at stack index work_ + 2.
  void get_slot(size_t d, Slot s) { lua_rawgeti(L_, work_ + s, lua_Integer(d + 1)); }
  void set_slot(size_t d, Slot s) { lua_rawseti(L_, work_ + s, lua_Integer(d + 1)); }  // pops
  // Stores false because nil would leave a hole in the array, and drops the reference so that the
  // old value can be collected.
  void clear_slot(size_t d, Slot s) {
    lua_pushboolean(L_, 0);
    set_slot(d, s);
  }

  // A string `__name` in the metatable takes precedence over the Lua type name, which makes
  // messages about userdata more specific.
  std::string kind_name(int idx) {
    if (luaL_getmetafield(L_, idx, "__name") == LUA_TSTRING) {
      std::string name(luax::to_view(L_, -1));
      lua_pop(L_, 1);
      return name;
    }
    if (lua_type(L_, idx) == LUA_TFUNCTION) return "C function";
    return luaL_typename(L_, idx);
  }

  // Advances the innermost frame by one move. For {7, x = true}, visited in that order, the output
  // is kTableOpen, 7, kTableSplit, "x", true, kTableClose, with the split written even when either
  // part is empty.
  void step() {
    const size_t d = frames_.size() - 1;
    // item() may push a frame and reallocate frames_, which would leave f dangling. Each case
    // therefore finishes its changes to the frame before calling item() and returns right after
    // it.
    Frame& f = frames_[d];
    switch (f.state) {
      case kSot:
        if (f.kind == kDb) {
          out_->push_back(char(nested::kDbOpen));
          // A database node has no array part, so it goes straight to its keys.
          start_members(d);
          frames_[d].state = kKey;
        } else {
          out_->push_back(char(nested::kTableOpen));
          // Must run while the state is still kSot, since that is how fetch() knows to begin the
          // traversal with nil.
          fetch(d);
          frames_[d].state = kIndex;
          frames_[d].index = 1;
        }
        return;
      case kIndex:
        // The array part lasts as long as the traversal delivers 1, 2, 3 and so on. Keys visited
        // as 1, 2, 4 give two array items, and 4 is then written as a key with its value.
        if (f.has_entry && entry_key_is(d, f.index)) {
          ++f.index;
          get_slot(d, kEntryValue);
          fetch(d);  // the parent moves on before the value is written, as a pushed node
          item(lua_gettop(L_), 0);
          return;
        }
        out_->push_back(char(nested::kTableSplit));
        f.state = kKey;
        [[fallthrough]];
      case kKey:
        if (!frames_[d].has_entry) {
          out_->push_back(char(frames_[d].kind == kDb ? nested::kDbClose : nested::kTableClose));
          // Releases the finished container and its last entry; the next frame at this depth
          // reuses the slots.
          for (Slot s : {kContainer, kIterator, kEntryKey, kEntryValue}) clear_slot(d, s);
          frames_.pop_back();
          path_.pop_back();
          return;
        }
        // Set before the key is written, because the key may itself be a table: its frame runs
        // first, and this frame then resumes with the value.
        frames_[d].state = kValue;
        get_slot(d, kEntryKey);
        item(lua_gettop(L_), 0);
        return;
      case kValue: {
        // Value and name are copied to the stack first, as fetch() overwrites both slots with the
        // following entry.
        get_slot(d, kEntryValue);
        int v = lua_gettop(L_);
        if (f.kind == kDb) get_slot(d, kEntryKey);  // the member's name, for messages
        frames_[d].state = kKey;
        fetch(d);
        item(v, f.kind == kDb ? lua_gettop(L_) : 0);
        return;
      }
    }
  }

  bool entry_key_is(size_t d, lua_Integer index) {
    // No conversion takes place, so the string key "1" does not count as index 1.
    get_slot(d, kEntryKey);
    bool same = lua_isinteger(L_, -1) && lua_tointeger(L_, -1) == index;
    lua_pop(L_, 1);
    return same;
  }

  // Fetches the next entry of frame d into its entry slots.
  void fetch(size_t d) {
    if (frames_[d].kind == kDb) return fetch_member(d);
    get_slot(d, kContainer);
    get_slot(d, kEntryKey);
    // Before the first entry the key slot holds false, which is no key of the traversal; lua_next
    // starts from nil.
    if (frames_[d].state == kSot) {  // the first entry
      lua_pop(L_, 1);
      lua_pushnil(L_);
    }
    // lua_next replaces the key by the next key and its value, with the value on top. That is why
    // the value slot is stored before the key slot.
    frames_[d].has_entry = lua_next(L_, -2) != 0;
    if (frames_[d].has_entry) {
      set_slot(d, kEntryValue);
      set_slot(d, kEntryKey);
    } else {
      clear_slot(d, kEntryKey);
      clear_slot(d, kEntryValue);
    }
    lua_pop(L_, 1);
  }

  void call_main(const char* op, int nargs, int nresults) {  // args on top
    lua_getfield(L_, main_, op);
    // Moves the function below its arguments, as lua_call expects: with two arguments, a b f
    // becomes f a b.
    lua_insert(L_, -nargs - 1);
    lua_call(L_, nargs, nresults);
  }

  // `each` returns an iterator that is called without arguments for every further member, so it
  // has to be kept for the life of the frame.
  void start_members(size_t d) {
    get_slot(d, kContainer);
    call_main("each", 1, 1);
    set_slot(d, kIterator);
    fetch_member(d);
  }

  void fetch_member(size_t d) {
    int top = lua_gettop(L_);
    get_slot(d, kIterator);
    lua_call(L_, 0, 1);
    int m = lua_gettop(L_);
    // A nil from the iterator ends the node. A nil from `get` does not: the entry stays, and
    // item() later reports its value as unsupported under the member's name.
    frames_[d].has_entry = !lua_isnil(L_, m);
    if (frames_[d].has_entry) {
      get_slot(d, kContainer);
      lua_pushvalue(L_, m);
      call_main("real_name", 2, 1);
      set_slot(d, kEntryKey);
      get_slot(d, kContainer);
      lua_pushvalue(L_, m);
      call_main("get", 2, 1);
      set_slot(d, kEntryValue);
    } else {
      clear_slot(d, kEntryKey);
      clear_slot(d, kEntryValue);
    }
    // Removes the iterator's result, which was needed for both calls.
    lua_settop(L_, top);
  }

  // Writes the value at v as a leaf, or pushes a frame for it; name (or 0) is the member
  // whose value it is. Leaves the stack as it was below v.
  void item(int v, int name) {
    switch (lua_type(L_, v)) {
      case LUA_TSTRING:
        nested::append_string(*out_, luax::to_view(L_, v));
        break;
      case LUA_TNUMBER:
        if (lua_isinteger(L_, v)) nested::append_integer(*out_, lua_tointeger(L_, v));
        else nested::append_float(*out_, lua_tonumber(L_, v));
        break;
      case LUA_TBOOLEAN:
        nested::append_boolean(*out_, lua_toboolean(L_, v));
        break;
      case LUA_TFUNCTION: {
        std::string code;
        if (!dump_function(L_, v, &code)) unsupported(v, name);
        nested::append_function(*out_, code);
        break;
      }
      case LUA_TTABLE:
        // Member objects are tables too, so they are tested first; container() would write them
        // entry by entry.
        if (member(v)) break;
        if (container(v)) break;
        [[fallthrough]];
      default:
        unsupported(v, name);
    }
    // Also removes a member name pushed above v. A container is already held by its slot, so
    // dropping it from the stack does no harm.
    lua_settop(L_, v - 1);
  }

  [[noreturn]] void unsupported(int v, int name) {
    std::string kind = lua_isnil(L_, v) ? "nil" : kind_name(v);
    if (name) {
      // Works on a copy and goes through luaL_tolstring, so a name that is not a string can still
      // be shown.
      lua_pushvalue(L_, name);
      std::string text(luaL_tolstring(L_, -1, nullptr));
      fail(L_, prefix_, "无法导出的成员值::" + text + "::" + kind);
    }
    fail(L_, prefix_, "不支持的类型::" + kind);
  }

  bool member(int v) {
    const bool id = has_db_mark(L_, v, "TYPE_ID");
    if (!id && !has_db_mark(L_, v, "TYPE_ADDR")) return false;
    // In an archive both member kinds get the same tag and no address fields. In a value, addr and
    // key_size are kept for address objects, and the tag tells the kinds apart.
    const bool with_addr = !id && dialect_ == Dialect::kValue;
    nested::Member m = member_fields(L_, v, with_addr, prefix_);
    uint8_t tag = dialect_ == Dialect::kArchive ? nested::kArchiveMemberTag
                  : id                          ? nested::kMemberIdTag
                                                : nested::kMemberAddrTag;
    nested::append_member(*out_, m, tag);
    return true;
  }

  // Pushes a frame for the table or database object at v; false when v is neither.
  bool container(int v) {
    if (lua_type(L_, v) != LUA_TTABLE) return false;
    Kind kind = kTable;
    // The low bit separates the two sorts of identity: tables get 0 and database nodes 1. Node 5
    // becomes 11, which cannot equal a shifted pointer.
    uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(lua_topointer(L_, v))) << 1;
    if (dialect_ == Dialect::kArchive) {
      Handle* h = to_handle(L_, v);
      if (h) {
        kind = kDb;
        // The node number is used instead of the object's pointer, so two objects for one node
        // count as the same container.
        identity = (h->node << 1) | 1;
      } else if (frames_.empty()) {
        return false;  // an archive's root is a database
      }
    }
    const size_t d = frames_.size();
    frames_.push_back(Frame{kind, kSot, false, 0});
    path_.push_back(identity);
    lua_pushvalue(L_, v);
    set_slot(d, kContainer);
    for (Slot s : {kIterator, kEntryKey, kEntryValue}) clear_slot(d, s);
    // n & (n - 1) is zero for powers of two, so checks happen at depths 64, 128, 256 and so on.
    // Sorting the path at every level would be far costlier; the price is that a table holding
    // itself is noticed at depth 64, not at once.
    if (frames_.size() >= kCycleCheckFrom && (frames_.size() & (frames_.size() - 1)) == 0) {
      check_cycle();
    }
    return true;
  }

  // A table that holds itself makes the path grow without end; at every power-of-two depth
  // the path is checked for a container met twice.
  void check_cycle() {
    // A copy is sorted because path_ must keep the order of frames_. Closed containers have left
    // the path, so {t, t} passes and t is written twice.
    std::vector<uint64_t> sorted(path_);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      fail(L_, prefix_, "不支持的表::表中含有对自身的引用");
    }
  }

  lua_State* L_;
  int main_;
  Dialect dialect_;
  const char* prefix_;
  std::string* out_;
  // Null when all output is to stay in out_.
  orvex::ArchiveWriter* file_;
  // Stack index of the first of the four work tables, which lie side by side in Slot order.
  int work_ = 0;
  std::vector<Frame> frames_;
  std::vector<uint64_t> path_;  // identities of the open containers
};

// leaf() and close() leave a finished value on top of the Lua stack, and place() moves it into the
// container at the current level. The outermost value is left on top for decode_nested.
class LuaSink : public nested::Sink {
 public:
  LuaSink(lua_State* L, int main) : L_(L), main_(main) {
    // The three values pushed here stay on the stack while the sink is in use; decode_nested
    // removes them.
    lua_getfield(L, main, "TYPE_DB");
    sub_db_mark_ = lua_gettop(L);
    lua_newtable(L);  // the open containers, by level
    lua_newtable(L);  // their pending keys (false: none), by level
    work_ = lua_gettop(L) - 1;
  }

  Status open(bool db) override {
    lua_newtable(L_);
    if (db) {
      lua_pushvalue(L_, sub_db_mark_);
      lua_setmetatable(L_, -2);
    }
    // Must come before the stores below: level() is the size of counts_, so the outermost
    // container is level 1.
    counts_.push_back(0);
    lua_rawseti(L_, work_, level());
    lua_pushboolean(L_, 0);
    lua_rawseti(L_, work_ + 1, level());
    return Status::Ok();
  }

  Status close() override {
    lua_rawgeti(L_, work_, level());
    lua_pushboolean(L_, 0);
    // Clears the slot while level() still names this container; popping the count first would hit
    // its parent's slot.
    lua_rawseti(L_, work_, level());
    counts_.pop_back();
    return Status::Ok();
  }

  Status leaf(const nested::Leaf& l) override {
    switch (l.kind) {
      case nested::Leaf::kString: luax::push(L_, l.bytes); break;
      case nested::Leaf::kFloat: lua_pushnumber(L_, l.number); break;
      case nested::Leaf::kInteger: lua_pushinteger(L_, l.integer); break;
      case nested::Leaf::kBoolean: lua_pushboolean(L_, l.boolean); break;
      case nested::Leaf::kFunction:
        // The loader's own status is replaced, since decode_nested adds the prefix and the damage
        // text to this message.
        return push_function(L_, l.bytes).ok() ? Status::Ok() : Status::Corruption("函数无效");
      case nested::Leaf::kMember: push_member_object(L_, main_, l.member); break;
    }
    return Status::Ok();
  }

  Status place(Place where) override {
    const lua_Integer c = level();
    switch (where) {
      case Place::kArray:
        lua_rawgeti(L_, work_, c);
        lua_insert(L_, -2);
        // The count is raised before use, so the first item is stored at index 1.
        lua_rawseti(L_, -2, lua_Integer(++counts_.back()));
        lua_pop(L_, 1);
        break;
      case Place::kKey:
        // Lua raises an error when NaN is used as a table key; here it becomes a status that the
        // reader can pass up.
        if (lua_type(L_, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L_, -1))) {
          return Status::Corruption("键无效");
        }
        lua_rawseti(L_, work_ + 1, c);
        break;
      case Place::kValue:
        lua_rawgeti(L_, work_, c);
        lua_rawgeti(L_, work_ + 1, c);
        lua_pushvalue(L_, -3);
        // The stack is value, container, key, value. The raw store takes the upper two and
        // bypasses metamethods of a TYPE_DB metatable; the pop below removes the container and the
        // original value.
        lua_rawset(L_, -3);
        lua_pop(L_, 2);
        lua_pushboolean(L_, 0);
        lua_rawseti(L_, work_ + 1, c);
        break;
    }
    return Status::Ok();
  }

 private:
  lua_Integer level() const { return lua_Integer(counts_.size()); }

  lua_State* L_;
  int main_;
  int sub_db_mark_ = 0;
  int work_ = 0;
  std::vector<uint64_t> counts_;  // array items placed, per open container
};

}  // namespace

nested::Member member_fields(lua_State* L, int idx, bool with_addr, const char* prefix) {
  nested::Member m;
  lua_Integer pointer = 0, addr = 0, key_size = 0, level = 0;
  // The chain below stops at the first absent field and names that one. Without with_addr, addr
  // and key_size are not looked up and stay 0.
  const char* missing = nullptr;
  if (!int_field(L, idx, "pointer", &pointer)) missing = "pointer";
  else if (with_addr && !int_field(L, idx, "addr", &addr)) missing = "addr";
  else if (with_addr && !int_field(L, idx, "key_size", &key_size)) missing = "key_size";
  else if (!str_field(L, idx, "key", &m.key)) missing = "key";
  else if (!str_field(L, idx, "name", &m.name)) missing = "name";
  else if (!int_field(L, idx, "level", &level)) missing = "level";
  if (missing) fail(L, prefix, std::string("成员对象缺少字段::") + missing);
  // The level is kept in one byte, where 256 would turn into 0.
  if (level < 0 || level > 255) fail(L, prefix, "成员对象字段越界::level");
  m.has_addr = with_addr;
  // The casts keep the bit pattern: -1 becomes the largest 64-bit number, and the cast in
  // push_member_object turns that into -1 again.
  m.pointer = uint64_t(pointer);
  m.addr = uint64_t(addr);
  m.key_size = uint64_t(key_size);
  m.level = uint8_t(level);
  return m;
}

void push_member_object(lua_State* L, int main, const nested::Member& m) {
  // Made absolute because the new table shifts relative indices.
  main = lua_absindex(L, main);
  lua_createtable(L, 0, 6);
  lua_getfield(L, main, m.has_addr ? "TYPE_ADDR" : "TYPE_ID");
  lua_setmetatable(L, -2);
  auto set_int = [&](const char* name, uint64_t v) {
    lua_pushinteger(L, lua_Integer(v));
    lua_setfield(L, -2, name);
  };
  set_int("pointer", m.pointer);
  if (m.has_addr) {
    set_int("addr", m.addr);
    set_int("key_size", m.key_size);
  }
  luax::push(L, m.key);
  lua_setfield(L, -2, "key");
  luax::push(L, m.name);
  lua_setfield(L, -2, "name");
  set_int("level", m.level);
}

void encode_nested(lua_State* L, int main, int idx, Dialect dialect, const char* prefix,
                   std::string* out, orvex::ArchiveWriter* file) {
  // Both indices must be fixed before the encoder pushes its work tables.
  main = lua_absindex(L, main);
  idx = lua_absindex(L, idx);
  Encoder(L, main, dialect, prefix, out, file).run(idx);
}

void decode_nested(lua_State* L, int main, std::string_view data, Dialect dialect,
                   const char* prefix, nested::Shape* shape) {
  main = lua_absindex(L, main);
  int top = lua_gettop(L);
  LuaSink sink(L, main);
  size_t end = 0;
  bool nothing = false;
  Status st = nested::read(data, 0, dialect, &sink, &end, &nothing, shape);
  if (!st.ok()) fail(L, prefix, "数据损坏::" + st.message());
  // Without an item the top of the stack would be one of the sink's work tables, so nil is pushed
  // as the result.
  if (nothing) lua_pushnil(L);
  // Moves the result into the sink's first slot; cutting the stack there drops the work tables and
  // leaves one new value.
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
}

}  // namespace korvane::db
