// The `db-pack` extension: a whole database, its sub-databases and stored tables written to
// one archive file (`output`) and read back into a database (`input`). The archive holds
// names and values only, so it moves between configurations and value extensions. Binding
// installs `output` and `input`.
//
// archive := db                       one database node, nothing after it (little-endian)
// db := 61 (name value)* 63           name: a number or text leaf; value: leaf, table or db
// Tables and leaves as in engines/orvex/nested.hpp; member objects under the tag 7.
#include <lua.hpp>

#include <string>

#include "engines/orvex/archive_file.hpp"
#include "engines/orvex/nested.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/db_object.hpp"
#include "modules/db_type_nested.hpp"

namespace korvane::db {
namespace {

namespace nested = orvex::nested;

const char kPrefix[] = "db-pack";
// Importing stores nested sub-databases through nested calls of `set`; deeper archives are
// refused before anything is stored, so that the interpreter's call limit is never reached
// halfway through an import.
constexpr size_t kMaxDbDepth = 64;

const ExtensionDef kDef{32, "db-pack::请使用Orvex 3.2以上版本！", nullptr};

[[noreturn]] void fail(lua_State* L, const std::string& what) {
  luax::raise_message(L, std::string(kPrefix) + "::" + what);
}

struct Export {
  orvex::ArchiveWriter* file;
  std::string* pending;
};

// encode(export, object, main): the archive's bytes, in a protected call of pack_output.
int encode_protected(lua_State* L) {
  auto* e = static_cast<Export*>(lua_touserdata(L, 1));
  encode_nested(L, 3, 2, nested::Dialect::kArchive, kPrefix, e->pending, e->file);
  return 0;
}

// output(path): writes the archive to a temporary file that replaces path once complete;
// a failed export leaves what was at path untouched. The writing runs in a protected call
// and any error is raised again only after the writer is gone, so that the temporary file
// is removed also where a script error does not unwind C++ scopes (a C-built interpreter).
int pack_output(lua_State* L) {
  check_engine(L, 1);
  luax::check_view(L, 2);
  lua_settop(L, 2);
  push_bound_main(L, lua_upvalueindex(1));
  bool failed = false;
  {
    orvex::ArchiveWriter file;
    Status st = file.open(std::string(luax::check_view(L, 2)));
    if (st.ok()) {
      std::string pending;
      Export e{&file, &pending};
      lua_pushcfunction(L, encode_protected);
      lua_pushlightuserdata(L, &e);
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      failed = lua_pcall(L, 3, 0, 0) != LUA_OK;  // the error object stays on top
      if (!failed) st = file.write(pending);
      if (!failed && st.ok()) st = file.commit();
    }
    if (!failed && !st.ok()) {
      luax::push(L, std::string(kPrefix) + "::" + st.message());
      failed = true;
    }
  }
  if (failed) return lua_error(L);
  lua_settop(L, 1);
  return 1;
}

// input(path): reads and checks the whole archive, builds its root as a TYPE_DB-marked table
// of the members, and only then applies it to the database.
int pack_input(lua_State* L) {
  check_engine(L, 1);
  std::string path(luax::check_view(L, 2));
  lua_settop(L, 2);
  push_bound_main(L, lua_upvalueindex(1));
  std::string data;
  Status st = orvex::read_archive_file(path, &data);
  if (!st.ok()) fail(L, st.message());
  if (data.empty() || uint8_t(data[0]) != nested::kDbOpen) {
    fail(L, data.empty() ? "数据损坏::数据不完整 @0" : "数据损坏::根节点不是数据库 @0");
  }
  nested::Shape shape;
  decode_nested(L, 3, data, nested::Dialect::kArchive, kPrefix, &shape);
  if (shape.db_depth > kMaxDbDepth) fail(L, "子数据库嵌套过深");
  std::string().swap(data);
  lua_getfield(L, 3, "apply");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 4);
  lua_call(L, 2, 0);
  lua_settop(L, 1);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"output", pack_output},
    {"input", pack_input},
    {nullptr, nullptr},
};

int luaopen_db_pack(lua_State* L) {
  new_extension(L, kFunctions, &kDef);
  lua_remove(L, -2);
  return 1;
}

}  // namespace
}  // namespace korvane::db

KORVANE_MODULE("db-pack", korvane::db::luaopen_db_pack);
