// `korvane lsp`: a Language Server Protocol server for desktop editors, speaking JSON-RPC on
// standard input and output (each message "Content-Length: N\r\n\r\n" and N bytes of JSON).
// For the script buffers the editor opens (full-text sync) it answers
//   textDocument/documentSymbol  the function headers of the editor module's outline
//   textDocument/completion      the page-project callback names and the short names of the
//                                platform's classes, those of imported packages first
//   textDocument/codeAction      "add import" for each class the buffer (and the modules it
//                                imports) uses by short name and does not import yet
// and publishes diagnostics: the compiler's message at its line, after each change.
#include <lua.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/class.hpp"
#include "cli/command.hpp"
#include "engines/editor/completion_names.hpp"
#include "engines/editor/import_scan.hpp"
#include "engines/editor/lexer.hpp"
#include "engines/editor/outline.hpp"
#include "engines/editor/text_position.hpp"
#include "host/chunk_loader.hpp"

namespace korvane::cli {
namespace {

using json = nlohmann::json;
namespace ed = editor;

const char kUsage[] = "lsp  a language server for desktop editors on stdin/stdout";
const char kDetails[] =
    "Speaks the Language Server Protocol (JSON-RPC) on standard input and output: outline\n"
    "symbols, completion of callback and class names, \"add import\" code actions and compiler\n"
    "diagnostics for the Lua scripts an editor opens. Example for Neovim:\n"
    "  vim.lsp.start_client{name = \"korvane\", cmd = {\"korvane\", \"lsp\"}}\n";

// Protocol numbers.
constexpr int kSymbolFunction = 12;
// LSP numbers completion items and document symbols in separate tables: a function is 3 as a
// completion item and 12 as a symbol, so the constants are not interchangeable.
constexpr int kItemFunction = 3;
constexpr int kItemClass = 7;
constexpr int kParseError = -32700;
constexpr int kMethodNotFound = -32601;
constexpr int kInternalError = -32603;
constexpr int kSeverityError = 1;

// Packages a script reaches without importing them.
constexpr const char* kDefaultPackages[] = {"java.lang", "java.util", "com.vintra"};

// ---- transport ----

bool read_message(std::string* body) {
  // Header lines are read until a blank one, then exactly length bytes of body. Lines lose the
  // '\r' that getline leaves, so "\r\n" counts as blank. False means the input ended, in the
  // headers or partway through a body.
  std::string line;
  long long length = -1;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      // A blank line before a length was seen is skipped, since without a length there is no
      // telling where a body would end.
      if (length < 0) continue;
      body->assign(static_cast<size_t>(length), '\0');
      return static_cast<bool>(std::cin.read(body->data(), length));
    }
    constexpr std::string_view kLength = "content-length:";
    // Header names are compared without regard to case, and a header other than the length is
    // passed over. For "Content-Length: 20" the first 15 characters match and stoll skips the
    // space before 20.
    std::string lower;
    for (char c : line.substr(0, kLength.size())) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == kLength) length = std::stoll(line.substr(kLength.size()));
  }
  return false;
}

void write_message(const json& msg) {
  // The body is dumped first because the header needs its size in bytes. With the replace handler,
  // invalid UTF-8 from a script or a compiler message becomes a replacement character; the default
  // handler would throw instead.
  std::string body = msg.dump(-1, ' ', false, json::error_handler_t::replace);
  std::cout << "Content-Length: " << body.size() << "\r\n\r\n" << body << std::flush;
}

// ---- helpers ----

std::string uri_to_path(const std::string& uri) {
  std::string s = uri.rfind("file://", 0) == 0 ? uri.substr(7) : uri;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

json position_json(ed::Position p) { return {{"line", p.line}, {"character", p.character}}; }

json range_json(ed::Position a, ed::Position b) { return {{"start", position_json(a)}, {"end", position_json(b)}}; }

// The package of a class name (the outer class's for a nested one), "" without one.
std::string package_of(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(0, dot);
}

// What a script's import lines name: whole packages ("a.b" for "a.b.*") and classes.
struct Imports {
  // A class is held by its full name. An import without ".*" lands in classes whatever it names,
  // so a script module's name is found there too.
  std::unordered_set<std::string> packages, classes;
  // Zero-based, as LSP lines are; it stays 0, the top of the text, when the script has no such
  // line.
  size_t insert_line = 0;  // the line after the last import or require "import" line
};

Imports scan_imports(std::string_view text) {
  Imports im;
  for (const char* p : kDefaultPackages) im.packages.insert(p);
  im.packages.insert("");
  size_t line = 0;
  // The <= lets a last line without a newline, or an empty text, still get its turn; start then
  // becomes size + 1 and ends the loop.
  for (size_t start = 0; start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    size_t lead = l.find_first_not_of(" \t");
    l = lead == std::string_view::npos ? std::string_view() : l.substr(lead);
    if (l.rfind("require \"import\"", 0) == 0 || l.rfind("require 'import'", 0) == 0) im.insert_line = line + 1;
    if (l.rfind("import \"", 0) == 0 || l.rfind("import '", 0) == 0) {
      // In `import "` the quote is at index 7 and the name starts at 8, so the search is for the
      // same kind of quote that opened it. An unclosed string is ignored.
      size_t close = l.find(l[7], 8);
      if (close != std::string_view::npos) {
        std::string name(l.substr(8, close - 8));
        // "java.io.*" is kept as the package "java.io", the form package_of returns, so
        // is_imported can look it up directly.
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".*") == 0) im.packages.insert(name.substr(0, name.size() - 2));
        else im.classes.insert(name);
        im.insert_line = line + 1;
      }
    }
    start = end + 1;
  }
  return im;
}

// A nested class counts as imported through its outer class or the outer class's package:
// "java.util.Map$Entry" is covered by itself, "java.util.Map" or "java.util.*".
bool is_imported(const Imports& im, const std::string& name) {
  std::string outer = name.substr(0, name.find('$'));
  return im.classes.count(name) || im.classes.count(outer) || im.packages.count(package_of(outer));
}

// The compiler's complaint about text, or none.
std::optional<std::pair<int64_t, std::string>> compile_error(const std::string& text) {
  // Each check has a Lua state of its own, closed before returning. When none can be made the
  // result is the same as for a text without errors.
  lua_State* L = luaL_newstate();
  if (L == nullptr) return std::nullopt;
  std::optional<std::pair<int64_t, std::string>> out;
  // The '=' makes Lua use the rest of the chunk name verbatim in messages, which is why the code
  // below looks for the prefix "buffer:".
  if (host::load_chunk(L, text, "=buffer", "t") != LUA_OK) {  // the dialect too
    std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    int64_t line = 1;
    if (msg.rfind("buffer:", 0) == 0) {
      size_t colon = msg.find(':', 7);
      if (colon != std::string::npos) {
        try {
          line = std::stoll(msg.substr(7, colon - 7));
          msg = msg.substr(colon + 1 + (msg.size() > colon + 1 && msg[colon + 1] == ' '));
        } catch (const std::exception&) {
        }
      }
    }
    out.emplace(line, msg);
  }
  lua_close(L);
  return out;
}

// ---- the server ----

struct Document {
  std::string path;
  std::string text;
};

// A request of a method the server does not know.
struct MethodNotFound : std::runtime_error {
  // what() holds just the method name; handle() adds the wording and the error code.
  explicit MethodNotFound(const std::string& m) : std::runtime_error(m) {}
};

// Keeps the open buffers and an index of the platform's classes, and answers one message at a
// time. Handlers return the result to send; a discarded json value means there is no reply, while
// a null one is a real result.
class Server {
 public:
  Server() {
    for (const std::string& name : bridge::ClassRegistry::declared_names()) {
      // Leaves out names without a package and array types, neither of which could be offered as
      // an import line.
      if (name.find('.') == std::string::npos || name.find('[') != std::string::npos) continue;
      std::string key = ed::class_key(name);
      if (key.empty()) continue;
      // The index is taken before the push, so it is the place the name is about to get in
      // classes_. Several classes may share a key, hence a list.
      by_key_[key].push_back(classes_.size());
      classes_.push_back(name);
    }
    // Needs the complete classes_, as completion() pairs the two by index; classes_ must not
    // change afterwards.
    shorts_ = ed::completion_names(classes_);
  }

  // Handles one message; false once the client said exit.
  bool handle(const json& msg) {
    std::string method = msg.value("method", "");
    bool request = msg.contains("id");
    if (method == "exit") return false;
    try {
      json result = dispatch(method, msg.value("params", json::object()), request);
      // The null that shutdown returns is not discarded, so that request still gets its reply.
      if (request && !result.is_discarded()) write_message({{"jsonrpc", "2.0"}, {"id", msg["id"]}, {"result", result}});
    } catch (const MethodNotFound& e) {
      // Reading msg["id"] needs no check here: dispatch throws this only for a request, which has
      // an id. This handler must precede the one for std::exception, its base class.
      reply_error(msg["id"], kMethodNotFound, std::string("unknown method ") + e.what());
    } catch (const std::exception& e) {
      // A failed notification is dropped silently, since JSON-RPC allows no reply to one.
      if (request) reply_error(msg["id"], kInternalError, e.what());
    }
    return true;
  }

  bool shut_down() const { return shut_down_; }

  static void reply_error(const json& id, int code, const std::string& message) {
    write_message({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }

 private:
  json dispatch(const std::string& method, const json& params, bool request) {
    if (method == "initialize") return initialize();
    if (method == "shutdown") {
      shut_down_ = true;
      return nullptr;
    }
    if (method == "textDocument/didOpen") return open(params["textDocument"]);
    if (method == "textDocument/didChange") return change(params);
    if (method == "textDocument/didClose") {
      docs_.erase(params["textDocument"].value("uri", ""));
      return json::value_t::discarded;
    }
    if (method == "textDocument/documentSymbol") return symbols(doc(params));
    if (method == "textDocument/completion") return completion(doc(params), params["position"]);
    if (method == "textDocument/codeAction") return code_actions(params["textDocument"].value("uri", ""), doc(params));
    if (request) throw MethodNotFound(method);
    return json::value_t::discarded;  // other notifications need nothing
  }

  // Sync kind 1 asks the client for the full text at each change, which change() relies on.
  static json initialize() {
    return {{"capabilities",
             {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
              {"documentSymbolProvider", true},
              {"completionProvider", {{"resolveProvider", false}}},
              {"codeActionProvider", true}}},
            {"serverInfo", {{"name", "korvane"}}}};
  }

  json open(const json& td) {
    std::string uri = td.value("uri", "");
    docs_[uri] = {uri_to_path(uri), td.value("text", "")};
    publish(uri);
    return json::value_t::discarded;
  }

  json change(const json& params) {
    std::string uri = params["textDocument"].value("uri", "");
    auto it = docs_.find(uri);
    if (it == docs_.end()) return json::value_t::discarded;
    // Each full text replaces the one before, so the last wins. A change with a range is a partial
    // edit and is skipped.
    for (const json& c : params["contentChanges"])
      if (!c.contains("range")) it->second.text = c.value("text", "");
    publish(uri);
    return json::value_t::discarded;
  }

  // Throws for a buffer that was never opened or is closed, which handle() turns into an error
  // reply. The reference holds until the document is erased from docs_.
  const Document& doc(const json& params) {
    std::string uri = params["textDocument"].value("uri", "");
    auto it = docs_.find(uri);
    if (it == docs_.end()) throw std::runtime_error("document not open: " + uri);
    return it->second;
  }

  void publish(const std::string& uri) {
    const Document& d = docs_[uri];
    // The list is sent even when empty: that is what clears the marks of an earlier error in the
    // editor.
    json diags = json::array();
    if (auto err = compile_error(d.text)) {
      ed::TextIndex idx(d.text);
      // The compiler counts lines from 1, LSP from 0.
      int64_t line = err->first - 1;
      size_t end = idx.byte_of({line + 1, 0});
      if (end > 0 && end <= d.text.size() && d.text[end - 1] == '\n') --end;
      // On an empty last line the step back would land before the line's own start; max keeps the
      // range from running backward.
      diags.push_back({{"range", range_json({line, 0}, idx.position_of(std::max(end, idx.byte_of({line, 0}))))},
                       {"severity", kSeverityError},
                       {"source", "korvane"},
                       {"message", err->second}});
    }
    write_message({{"jsonrpc", "2.0"},
                   {"method", "textDocument/publishDiagnostics"},
                   {"params", {{"uri", uri}, {"diagnostics", diags}}}});
  }

  static json symbols(const Document& d) {
    ed::TextIndex idx(d.text);
    json out = json::array();
    size_t byte = 0;
    int64_t chars = 0;
    for (const ed::Header& h : ed::structure_list(d.text)) {
      // Header ends are counted in characters, the text in bytes. Only the stretch since the
      // previous header is walked, which relies on the headers coming in text order.
      byte = idx.advance_chars(byte, h.end - chars);
      chars = h.end;
      std::string name;
      // A header may span lines; newlines go and runs of spaces shrink to one, so "function
      // f(a,\n  b)" shows as "function f(a, b)".
      for (char c : h.text)
        if (c != '\n' && c != '\r' && !(c == ' ' && !name.empty() && name.back() == ' ')) name += c;
      // The header's text ends at byte, so its length in bytes leads back to its start.
      json range = range_json(idx.position_of(byte - h.text.size()), idx.position_of(byte));
      out.push_back({{"name", name}, {"kind", kSymbolFunction}, {"range", range}, {"selectionRange", range}});
    }
    return out;
  }

  json completion(const Document& d, const json& pos) const {
    ed::TextIndex idx(d.text);
    size_t at = idx.byte_of({pos.value("line", 0), pos.value("character", 0)});
    size_t from = at;
    while (from > 0 && ed::is_name_char(d.text[from - 1])) --from;
    // The part of the name left of the cursor. It is empty after a non-name character, and then
    // each candidate passes the filter in add.
    std::string_view prefix = std::string_view(d.text).substr(from, at - from);
    Imports im = scan_imports(d.text);
    json items = json::array();
    auto add = [&](const std::string& label, int kind, const std::string& detail, char rank) {
      if (label.compare(0, prefix.size(), prefix) != 0) return;
      // Editors sort by sortText, so the leading digit puts callbacks (0) before classes already
      // imported (1) and the others (2); an imported ArrayList sorts as "1ArrayList".
      items.push_back({{"label", label}, {"kind", kind}, {"detail", detail}, {"sortText", std::string(1, rank) + label}});
    };
    for (std::string_view n : ed::kCallbackNames) add(std::string(n), kItemFunction, "page callback", '0');
    for (size_t i = 0; i < classes_.size(); ++i) {
      // shorts_ lists the callback names first, so class i is found that many places later. A
      // class without a label is not offered.
      const auto& label = shorts_[ed::kCallbackNames.size() + i];
      if (label) add(*label, kItemClass, classes_[i], is_imported(im, classes_[i]) ? '1' : '2');
    }
    return {{"isIncomplete", false}, {"items", items}};
  }

  json code_actions(const std::string& uri, const Document& d) const {
    // Shared with scan_project, so the classes noted here carry the prefix "class " to keep them
    // apart from its own entries.
    std::unordered_set<std::string> seen;
    std::vector<size_t> used;
    Status st = ed::scan_project(d.path, seen, [&](const std::vector<std::string>& names) {
      for (const std::string& n : names) {
        // A short name may fit several classes; each becomes an action of its own and the user
        // picks.
        auto it = by_key_.find(n);
        if (it == by_key_.end()) continue;
        for (size_t i : it->second)
          if (seen.insert("class " + classes_[i]).second) used.push_back(i);
      }
    }, &d.text);
    json out = json::array();
    // A failed scan offers no actions instead of an error.
    if (!st.ok()) return out;
    Imports im = scan_imports(d.text);
    for (size_t i : used) {
      if (is_imported(im, classes_[i])) continue;
      std::string line = "import \"" + classes_[i] + "\"\n";
      ed::Position at{static_cast<int64_t>(im.insert_line), 0};
      json edit = {{"range", range_json(at, at)}, {"newText", line}};
      out.push_back({{"title", "add import \"" + classes_[i] + "\""},
                     {"kind", "quickfix"},
                     {"edit", {{"changes", {{uri, json::array({edit})}}}}}});
    }
    return out;
  }

  std::map<std::string, Document> docs_;
  std::vector<std::string> classes_;
  // Class key to indices into classes_.
  std::unordered_map<std::string, std::vector<size_t>> by_key_;
  std::vector<std::optional<std::string>> shorts_;
  bool shut_down_ = false;
};

int lsp_main(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "korvane lsp: unexpected argument %s\nusage: korvane %s\n", args[0].c_str(), kUsage);
    return kUsageError;
  }
  // Must come before the first use of the streams; write_message flushes each message itself.
  std::ios::sync_with_stdio(false);
  Server server;
  std::string body;
  while (read_message(&body)) {
    // With exceptions off, bad JSON comes back as a discarded value. The framing has already
    // consumed the body, so the loop can go on with the next message.
    json msg = json::parse(body, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) {
      Server::reply_error(nullptr, kParseError, "not a JSON-RPC message");
      continue;
    }
    // As LSP asks, exit gives status 0 only after a shutdown request; input that simply ends is
    // treated alike below.
    if (!server.handle(msg)) return server.shut_down() ? 0 : 1;
  }
  return server.shut_down() ? 0 : 1;
}

}  // namespace

KORVANE_COMMAND_HELP("lsp", lsp_main, kUsage, kDetails);

}  // namespace korvane::cli
