// Module `editor`: what the environment's code editor calls, as globals defined on load.
//   fiximport(path, classes)     -> String[]: run-time names of the classes path and the
//                                   modules it imports use by short name, each once
//   getStructureList(text)       -> List of two Lists: function headers, end offsets
//   execAddNames(names, editor)  -> nothing; later, on the UI thread,
//                                   editor.addNames(callback names .. short class names)
// Loading it loads the import environment and binds the thread support class.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "engines/editor/completion_names.hpp"
#include "engines/editor/import_scan.hpp"
#include "engines/editor/outline.hpp"
#include "host/thread_support.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"
#include "platform/java_util.hpp"
#include "platform/native_listener.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;
using bridge::Value;

constexpr const char* kThreadSupport = "com.android.korvane.core.util.ThreadSupport";

// The elements of the host array or list, or the Lua sequence, at idx.
std::vector<Value> list_elements(lua_State* L, int idx, int arg) {
  std::vector<Value> out;
  if (lua_istable(L, idx) && !bl::to_object(L, idx)) {
    lua_Integer n = luaL_len(L, idx);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_geti(L, idx, i);
      const bridge::Class* c = bl::to_class(L, -1);
      out.push_back(c ? Value(bridge::class_object(c)) : bl::to_java_any(L, -1));
      lua_pop(L, 1);
    }
    return out;
  }
  auto* list = dynamic_cast<bridge::ListLike*>(bl::to_object(L, idx).get());
  luaL_argcheck(L, list != nullptr, arg, "array, list or table expected");
  return list->elements();
}

std::string text_form(const Value& v) {
  if (v.kind() == Value::Kind::kString) return v.as_string();
  if (bridge::Ref obj = v.object_or_null()) return obj->to_string();
  return "";
}

class ImportFixer {
 public:
  explicit ImportFixer(std::vector<Value> classes) : classes_(std::move(classes)) {
    forms_.reserve(classes_.size());
    for (size_t i = 0; i < classes_.size(); ++i) {
      forms_.push_back(text_form(classes_[i]));
      std::string key = editor::class_key(forms_.back());
      if (!key.empty()) by_key_[key].push_back(i);
    }
  }

  // The names of one scanned file; seen is shared with the scanned paths.
  void add_file(const std::vector<std::string>& names, std::unordered_set<std::string>& seen) {
    for (const std::string& n : names) {
      auto it = by_key_.find(n);
      if (it == by_key_.end()) continue;
      for (size_t i : it->second) {
        if (!seen.insert(forms_[i]).second) continue;
        bridge::Ref cls = classes_[i].object_or_null();
        if (!cls) continue;  // a text has no getName
        try {
          Value name = bridge::call(cls, "getName", {});
          if (name.kind() == Value::Kind::kString) result_.push_back(name);
        } catch (const std::exception&) {
          // marked as seen, nothing reported
        }
      }
    }
  }

  std::vector<Value>& result() { return result_; }

 private:
  std::vector<Value> classes_;
  std::vector<std::string> forms_;
  std::unordered_map<std::string, std::vector<size_t>> by_key_;
  std::vector<Value> result_;
};

int editor_fiximport(lua_State* L) {
  std::string path(luax::check_view(L, 1));
  ImportFixer fixer(list_elements(L, 2, 2));
  std::unordered_set<std::string> seen;
  Status st = editor::scan_project(path, seen, [&](const std::vector<std::string>& names) {
    fixer.add_file(names, seen);
  });
  if (!st.ok()) return luaL_error(L, "%s", st.message().c_str());
  bl::push_object(L, bridge::make_array("java.lang.String", std::move(fixer.result())));
  return 1;
}

int editor_get_structure_list(lua_State* L) {
  std::vector<editor::Header> headers = editor::structure_list(luax::check_view(L, 1));
  std::vector<Value> texts, ends;
  texts.reserve(headers.size());
  ends.reserve(headers.size());
  for (editor::Header& h : headers) {
    texts.emplace_back(std::move(h.text));
    ends.emplace_back(h.end);
  }
  bl::push_object(L, bridge::make<platform::ArrayList>(std::vector<Value>{
                         bridge::make<platform::ArrayList>(std::move(texts)),
                         bridge::make<platform::ArrayList>(std::move(ends))}));
  return 1;
}

// The background work: the completion array built from args[0], handed to args[1] on the
// UI thread through the handle.
Value add_names_in_background(bridge::Args& args) {
  bridge::Ref handle = args.at(0).object_or_null();
  auto* arr = dynamic_cast<bridge::JavaArray*>(args.at(1).object_or_null().get());
  std::vector<std::string> classes;
  Value editor_obj = arr->get(1);
  auto* names = dynamic_cast<bridge::JavaArray*>(arr->get(0).object_or_null().get());
  for (const Value& v : names->items()) classes.push_back(text_form(v));
  std::vector<Value> out;
  for (auto& n : editor::completion_names(classes)) out.push_back(n ? Value(std::move(*n)) : Value());
  bridge::Ref array = bridge::make_array("java.lang.String", std::move(out));
  bridge::Ref deliver = platform::native_listener("java.lang.Runnable", [editor_obj, array](bridge::Args&) {
    bridge::call(editor_obj.object_or_null(), "addNames", {Value(array)});
    return Value();
  });
  bridge::call(handle, "call", {Value(deliver)});
  return Value();
}

int editor_exec_add_names(lua_State* L) {
  std::vector<Value> names = list_elements(L, 1, 1);
  bridge::Ref editor_obj = bl::to_object(L, 2);
  luaL_argcheck(L, editor_obj != nullptr, 2, "editor object expected");
  std::vector<Value> texts;
  texts.reserve(names.size());
  for (const Value& v : names) texts.emplace_back(text_form(v));
  try {
    auto support = bridge::make<host::ThreadSupport>();
    support->set_runnable(platform::native_listener("java.lang.Runnable", add_names_in_background));
    support->start(bridge::make_object_array(
        {Value(bridge::make_array("java.lang.String", std::move(texts))), Value(editor_obj)}));
  } catch (const std::exception& e) {
    return luaL_error(L, "%s", e.what());
  }
  return 0;
}

int luaopen_editor(lua_State* L) {
  require_import(L);
  bl::bind_class(L, kThreadSupport);
  static const luaL_Reg kFuncs[] = {
      {"fiximport", editor_fiximport},
      {"getStructureList", editor_get_structure_list},
      {"execAddNames", editor_exec_add_names},
  };
  for (const luaL_Reg& r : kFuncs) {
    lua_pushcfunction(L, r.func);
    lua_setglobal(L, r.name);
  }
  return 0;
}

}  // namespace

KORVANE_MODULE("editor", luaopen_editor);

}  // namespace korvane::modules
