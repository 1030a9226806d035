// The code tools of `luazh`: word highlighting in an editor, comment removal, and compiling
// a script file to a bytecode file with its debug information.
//
// Highlighting keeps one highlighter per call, which is also the editor's TextWatcher. Its
// spans are ForegroundColorSpans at UTF-16 offsets, placed as the highlighter's own (see
// SpannedText::add_owned_colour_span), so a pass can take back exactly the spans it placed before
// and leave every other span alone. After an edit only the word runs touching the changed
// units are scanned again: the spans of the others have moved with the text and still
// cover the same words, so the result is the one a pass over the whole text would give
// (unless the table changed since the last pass: that pass goes over the whole text).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/lua_bridge.hpp"
#include "engines/archive/file_tree.hpp"
#include "engines/luacode/comments.hpp"
#include "engines/luacode/word_runs.hpp"
#include "host/chunk_loader.hpp"
#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "platform/spans.hpp"
#include "platform/text_view.hpp"

namespace korvane::modules::luazh {
namespace {

constexpr lua_Integer kGlobalColour = 0xff0000ff;  // opaque blue

// Reads the word-to-colour table at idx into colours. Keys that are runs of letters and
// digits count; a false or nil value gives no colour. *bad names the first such word whose
// colour is not a number (it is left out).
void read_colours(lua_State* L, int idx, luacode::WordColours* colours, std::string* bad) {
  idx = lua_absindex(L, idx);
  colours->clear();
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_toboolean(L, -1)) {
      int is_int = 0;
      lua_Integer c = lua_tointegerx(L, -1, &is_int);
      std::string_view word = luax::to_view(L, -2);
      if (is_int && lua_type(L, -1) == LUA_TNUMBER)
        colours->add(word, static_cast<int32_t>(static_cast<uint32_t>(c)));
      else if (bad->empty())
        *bad = word;
    }
    lua_pop(L, 1);
  }
}

class Highlighter : public bridge::Object {
 public:
  explicit Highlighter(bridge::Ref table) : table_(std::move(table)) {}

  // One pass over the units [start, start + count) of text as they are now, widened to the
  // word runs touching them; *bad as read_colours gives it. A strict pass changes nothing
  // when *bad is set. False when the table's interpreter is gone.
  bool pass(platform::SpannedText& text, size_t start, size_t count, std::string* bad, bool strict = false) {
    lua_State* L = bridge::lua::push_script_value(table_);
    if (L == nullptr) return false;
    std::swap(colours_, previous_);
    read_colours(L, -1, &colours_, bad);
    lua_pop(L, 1);
    if (strict && !bad->empty()) return true;
    std::u16string_view units = text.text();
    if (!colours_.same_as(previous_)) start = 0, count = units.size();  // every word may change
    luacode::Range r = luacode::touched_region(units, start, count);
    auto from = static_cast<int32_t>(r.start), to = static_cast<int32_t>(r.end);
    text.remove_owned_spans(this, from, to);
    found_.clear();
    colours_.for_each_coloured(units, r.start, r.end, [&](size_t a, size_t b, int32_t c) {
      found_.push_back({static_cast<int32_t>(a), static_cast<int32_t>(b), c});
    });
    text.reserve_spans(found_.size());
    for (const Found& f : found_)
      text.add_owned_colour_span(this, f.colour, f.start, f.end, platform::SpannedText::kExclusiveExclusive);
    if (found_.capacity() > 4096) std::vector<Found>().swap(found_);  // a whole pass's room goes back
    return true;
  }

  // TextWatcher: every change is followed by a pass over the units it wrote. A colour that
  // became a non-number after the call leaves its word uncoloured.
  bool dispatch(std::string_view method, std::vector<bridge::Value>& args, bridge::Value& result) override {
    if (method == "beforeTextChanged" || method == "afterTextChanged") {
      result = bridge::Value();
      return true;
    }
    if (method != "onTextChanged" || args.size() != 4) return false;
    result = bridge::Value();
    auto* text = dynamic_cast<platform::SpannedText*>(args[0].object_or_null().get());
    if (text == nullptr) return true;
    int64_t start = args[1].as_integer(), count = args[3].as_integer();
    if (start < 0 || count < 0 || start + count > text->length()) return true;
    std::string bad;
    pass(*text, static_cast<size_t>(start), static_cast<size_t>(count), &bad);
    return true;
  }

 private:
  bridge::Ref table_;
  // The table as read for this pass and the one before: when the script changed it in
  // between, the pass goes over the whole text, as the first one did.
  luacode::WordColours colours_, previous_;
  struct Found {
    int32_t start, end, colour;
  };
  std::vector<Found> found_;  // the runs of a pass, so the spans are added with room made once
};

// 代码高亮(editor, colours)
int zh_highlight(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  auto* view = dynamic_cast<platform::EditText*>(bridge::lua::to_object(L, 1).get());
  luaL_argcheck(L, view != nullptr, 1, "EditText expected");
  lua_pushglobaltable(L);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushinteger(L, kGlobalColour);
    lua_settable(L, 2);
  }
  lua_pop(L, 1);
  bool colours_ok = true;
  {
    auto highlighter = std::make_shared<Highlighter>(bridge::lua::to_java_any(L, 2).object_or_null());
    highlighter->set_java_class(&bridge::ClassRegistry::get("android.text.TextWatcher"));
    auto text = platform::editable_of(*view);
    std::string bad;
    highlighter->pass(*text, 0, static_cast<size_t>(text->length()), &bad, true);
    if (bad.empty()) view->text_watchers.push_back(highlighter);  // from now on after every change
    else colours_ok = false, lua_pushfstring(L, "colour of '%s' is not a number", bad.c_str());
  }
  if (!colours_ok) return luaL_argerror(L, 2, lua_tostring(L, -1));
  return 0;
}

// 去除注释(source)
int zh_strip_comments(lua_State* L) {
  std::string_view text = luax::check_view(L, 1);
  bool ok = true;
  {
    std::string out;
    Status st = luacode::strip_comments(text, &out);
    ok = st.ok();
    luax::push(L, ok ? out : st.message());
  }
  if (!ok) luax::raise_at_caller(L, luax::to_view(L, -1));
  return 1;
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// 编译文件(path): path..".Lua" gets the compiled chunk with its debug information. A relative
// path is taken from the working folder, as the file functions take it.
int zh_compile_file(lua_State* L) {
  luax::check_path(L, 1);
  const char* arg = lua_tostring(L, 1);
  bool compiled = true;
  {
    std::string path = arg, source, bytecode;
    if (!archive::read_file(path, &source).ok()) {
      lua_pushboolean(L, 0);
      return 1;
    }
    compiled = host::compile_to_bytecode(L, source, ("@" + path).c_str(), &bytecode, false);
    if (compiled) lua_pushboolean(L, write_file(path + ".Lua", bytecode));
    else luax::push(L, bytecode);  // the message, which names the file and line
  }
  if (!compiled) luax::raise_message(L, luax::to_view(L, -1));
  return 1;
}

const Function kFunctions[] = {
    {"代码高亮", nullptr, zh_highlight},
    {"去除注释", nullptr, zh_strip_comments},
    {"编译文件", nullptr, zh_compile_file},
};

}  // namespace

void define_codetools(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
