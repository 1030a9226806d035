// The `http` module: one call per HTTP/1.1 exchange. post, get, upload and download build the
// request (default headers, form or multipart body, cookie, agent, referer) and hand back body,
// cookie string, status and headers; request exposes the client itself. Exchange failures are
// results (the message in place of the status), never errors. Module fields are read at call
// time, so scripts may change them between calls.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engines/http/download_file.hpp"
#include "engines/http/form_codec.hpp"
#include "engines/http/http_client.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::modules {
namespace {

using http::HttpClient;
using http::HttpRequest;
using http::HttpResponse;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr char kUserAgent[] = "korvane-http/1.0";
constexpr char kFormType[] = "application/x-www-form-urlencoded";
const int kModule = lua_upvalueindex(1);

std::string to_text(lua_State* L, int idx) { return luax::to_text(L, idx); }

// A module field as text; fallback when it is nil.
std::string field_text(lua_State* L, const char* name, const char* fallback) {
  lua_getfield(L, kModule, name);
  std::string r = lua_isnil(L, -1) ? fallback : to_text(L, -1);
  lua_pop(L, 1);
  return r;
}

double field_number(lua_State* L, const char* name, double fallback) {
  lua_getfield(L, kModule, name);
  int isnum = 0;
  double v = lua_tonumberx(L, -1, &isnum);
  lua_pop(L, 1);
  return isnum ? v : fallback;
}

// A request carrying the module-wide settings: TIMEOUT, PORT, USERAGENT, PROXY and CAFILE.
HttpRequest base_request(lua_State* L, std::string_view url) {
  HttpRequest req;
  req.url = std::string(url);
  req.timeout_seconds = field_number(L, "TIMEOUT", 60);
  req.default_port = static_cast<int>(field_number(L, "PORT", 80));
  req.user_agent = field_text(L, "USERAGENT", kUserAgent);
  req.proxy = field_text(L, "PROXY", "");
  req.ca_file = field_text(L, "CAFILE", "");
  return req;
}

// The entries of the header table at idx, sorted by name for a stable order on the wire.
Headers table_headers(lua_State* L, int idx) {
  Headers out;
  idx = lua_absindex(L, idx);
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    std::string name = to_text(L, -2);
    out.emplace_back(std::move(name), to_text(L, -1));
    lua_pop(L, 1);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Lays the caller's headers at arg (else the module's `header` table) over built: an entry
// replaces the built-in header of exactly the same name, others are added.
void merge_headers(lua_State* L, int arg, Headers& built) {
  luax::StackGuard guard(L);
  if (lua_isnoneornil(L, arg)) {
    lua_getfield(L, kModule, "header");
    arg = lua_gettop(L);
    if (!lua_istable(L, arg)) return;
  } else {
    luaL_checktype(L, arg, LUA_TTABLE);
  }
  for (auto& entry : table_headers(L, arg)) {
    auto same = std::find_if(built.begin(), built.end(),
                             [&](const auto& b) { return b.first == entry.first; });
    if (same != built.end())
      same->second = std::move(entry.second);
    else
      built.push_back(std::move(entry));
  }
}

// The argument at arg if given, else the module field.
std::string arg_or_field(lua_State* L, int arg, const char* field) {
  if (lua_isnoneornil(L, arg)) return field_text(L, field, "");
  return std::string(luax::check_view(L, arg));
}

// The built-in headers of post, get and upload; cookie and agent are arguments at cookie_arg
// and cookie_arg + 1. content_length is sent when given.
Headers form_headers(lua_State* L, const std::string& type, int cookie_arg,
                     std::optional<size_t> content_length) {
  Headers h = {
      {"Content-Type", type}, {"Accept-Language", "zh-cn,zh;q=0.5"}, {"Accept-Charset", "utf-8"}};
  if (content_length) h.push_back({"Content-Length", std::to_string(*content_length)});
  h.push_back({"Cookie", arg_or_field(L, cookie_arg, "cookie")});
  h.push_back({"User-Agent", arg_or_field(L, cookie_arg + 1, "ua")});
  return h;
}

http::BodySource source_of(std::string body) {
  auto text = std::make_shared<std::string>(std::move(body));
  return [text](std::string* chunk, bool* done) {
    chunk->swap(*text);
    text->clear();
    *done = chunk->empty();
    return Status::Ok();
  };
}

void push_headers(lua_State* L, const HttpResponse& resp) {
  lua_createtable(L, 0, static_cast<int>(resp.headers.size()));
  for (const auto& [name, value] : resp.headers) {
    luax::push(L, value);
    lua_setfield(L, -2, name.c_str());
  }
}

// The body of a reply, gathered for one Lua string. Lua 5.3 makes a string only by copying
// bytes in, which would hold a large body twice; so the bytes go into a block of the
// interpreter's own allocator laid out as the interpreter lays out a long string (its header,
// the bytes, a NUL), and push() offers that very block to the allocation the interpreter makes
// for the string: the copy then lands on itself and the body is held once. The header size is
// learnt once from a probe string; where the probe finds another layout, push() copies.
class BodyBuffer {
 public:
  explicit BodyBuffer(lua_State* L) : header_(long_string_header(L)) {
    alloc_ = lua_getallocf(L, &ud_);
  }
  ~BodyBuffer() { release(); }
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  // False when no memory could be had.
  bool append(std::string_view bytes) {
    size_t need = header_size() + size_ + bytes.size() + 1;
    if (need > capacity_ && !grow(need)) return false;
    std::memcpy(block_ + header_size() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return true;
  }

  // Pushes the bytes as a string; the buffer is empty afterwards.
  void push(lua_State* L) {
    if (header_ > 0 && size_ > kShortStringMax) {
      size_t total = header_size() + size_ + 1;
      if (char* fitted = static_cast<char*>(alloc_(ud_, block_, capacity_, total))) {
        block_ = fitted;
        capacity_ = total;
        Offer offer{alloc_, ud_, total, block_, false};
        {
          AllocatorSwap swap(L, &Offer::alloc, &offer);
          lua_pushlstring(L, block_ + header_size(), size_);
        }
        if (offer.taken) block_ = nullptr;  // the interpreter's string now
        release();
        return;
      }
    }
    lua_pushlstring(L, block_ ? block_ + header_size() : "", size_);
    release();
  }

 private:
  static constexpr size_t kShortStringMax = 40;  // longer strings are not interned
  // The interpreter passes a new object's type as the old size: the basic string type (5.3),
  // or that of long strings (5.4).
  static bool string_tag(size_t osize) {
    return osize == LUA_TSTRING || osize == (LUA_TSTRING | (1 << 4));
  }

  // Puts an allocator in place for a scope, the interpreter's own again at its end (also when
  // a Lua error unwinds through it).
  class AllocatorSwap {
   public:
    AllocatorSwap(lua_State* L, lua_Alloc f, void* ud) : L_(L) {
      old_ = lua_getallocf(L, &old_ud_);
      lua_setallocf(L, f, ud);
    }
    ~AllocatorSwap() { lua_setallocf(L_, old_, old_ud_); }
    AllocatorSwap(const AllocatorSwap&) = delete;
    AllocatorSwap& operator=(const AllocatorSwap&) = delete;

   private:
    lua_State* L_;
    lua_Alloc old_;
    void* old_ud_ = nullptr;
  };

  // Hands block to the first allocation of exactly size bytes; the rest go to the allocator.
  struct Offer {
    lua_Alloc next;
    void* ud;
    size_t size;
    char* block;
    bool taken;
    static void* alloc(void* self, void* ptr, size_t osize, size_t nsize) {
      auto* o = static_cast<Offer*>(self);
      if (!o->taken && ptr == nullptr && string_tag(osize) && nsize == o->size) {
        o->taken = true;
        return o->block;
      }
      return o->next(o->ud, ptr, osize, nsize);
    }
  };

  // Bytes before a long string's text in its allocation, or -1 when it cannot be told.
  static long long_string_header(lua_State* L) {
#if defined(__SANITIZE_ADDRESS__)
    return -1;  // the copy onto itself would be reported as overlapping
#endif
    static std::atomic<long> known{0};
    long h = known.load();
    if (h != 0) return h;
    struct Probe {
      lua_Alloc alloc;
      void* ud;
      char* got = nullptr;
      size_t size = 0;
      static void* alloc_fn(void* self, void* ptr, size_t osize, size_t nsize) {
        auto* p = static_cast<Probe*>(self);
        void* r = p->alloc(p->ud, ptr, osize, nsize);
        if (!p->got && ptr == nullptr && string_tag(osize) && nsize > 100) {
          p->got = static_cast<char*>(r);
          p->size = nsize;
        }
        return r;
      }
    } probe;
    probe.alloc = lua_getallocf(L, &probe.ud);
    const std::string text(100, 'p');
    {
      AllocatorSwap swap(L, &Probe::alloc_fn, &probe);
      lua_pushlstring(L, text.data(), text.size());
    }
    const char* data = lua_tostring(L, -1);
    long offset = probe.got ? static_cast<long>(data - probe.got) : -1;
    lua_pop(L, 1);
    h = offset > 0 && offset <= 64 && probe.size == static_cast<size_t>(offset) + 101 ? offset : -1;
    known.store(h);
    return h;
  }

  size_t header_size() const { return header_ > 0 ? static_cast<size_t>(header_) : 0; }

  bool grow(size_t need) {
    size_t want = std::max(need, capacity_ + capacity_ / 2);
    want = std::max<size_t>(want, 64 * 1024);
    // Large blocks are remapped, not copied, when they grow: the body is never held twice.
    char* grown = static_cast<char*>(alloc_(ud_, block_, block_ ? capacity_ : 0, want));
    if (!grown) return false;
    block_ = grown;
    capacity_ = want;
    return true;
  }

  void release() {
    if (block_) alloc_(ud_, block_, capacity_, 0);
    block_ = nullptr;
    capacity_ = size_ = 0;
  }

  long header_;
  lua_Alloc alloc_;
  void* ud_ = nullptr;
  char* block_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

struct Collected {
  explicit Collected(lua_State* L) : body(L) {}
  Status status;
  HttpResponse response;
  BodyBuffer body;
};

void collect(HttpRequest req, Collected* c) {
  req.sink = [c](std::string_view chunk) {
    return c->body.append(chunk) ? Status::Ok() : Status::IoError("not enough memory");
  };
  c->status = HttpClient::perform(req, &c->response);
}

// body, cookie string, status, headers; on failure "", nil, message, nil.
int push_four(lua_State* L, Collected& c) {
  if (!c.status.ok()) {
    lua_pushliteral(L, "");
    lua_pushnil(L);
    luax::push(L, c.status.message());
    lua_pushnil(L);
    return 4;
  }
  c.body.push(L);
  auto cookie = c.response.headers.find("set-cookie");
  if (cookie == c.response.headers.end())
    lua_pushnil(L);
  else
    luax::push(L, http::extract_cookies(cookie->second));
  lua_pushinteger(L, c.response.status);
  push_headers(L, c.response);
  return 4;
}

// Form body of post: pieces of numeric keys in key order, then name=value pieces by name.
std::string form_body(lua_State* L, int arg) {
  if (lua_isnoneornil(L, arg)) return "";
  if (lua_type(L, arg) == LUA_TSTRING || lua_type(L, arg) == LUA_TNUMBER)
    return std::string(luax::to_view(L, arg));
  if (!lua_istable(L, arg)) {
    const char* msg = lua_pushfstring(L, "string or table expected, got %s", luaL_typename(L, arg));
    luaL_argerror(L, arg, msg);
  }
  std::vector<std::pair<double, std::string>> numbered;
  std::vector<std::pair<std::string, std::string>> named;
  lua_pushnil(L);
  while (lua_next(L, arg) != 0) {
    if (lua_type(L, -2) == LUA_TNUMBER)
      numbered.emplace_back(lua_tonumber(L, -2), to_text(L, -1));
    else
      named.emplace_back(to_text(L, -2), to_text(L, -1));
    lua_pop(L, 1);
  }
  std::sort(numbered.begin(), numbered.end());
  std::sort(named.begin(), named.end());
  std::vector<std::string> pieces;
  for (auto& n : numbered) pieces.push_back(std::move(n.second));
  for (auto& n : named) pieces.push_back(n.first + "=" + n.second);
  return http::join_form(pieces);
}

// post(url, data, cookie, agent, headers)
int http_post(lua_State* L) {
  std::string_view url = luax::check_view(L, 1);
  std::string body = form_body(L, 2);
  HttpRequest req = base_request(L, url);
  req.method = "POST";
  req.headers = form_headers(L, kFormType, 3, body.size());
  merge_headers(L, 5, req.headers);
  req.source = source_of(std::move(body));
  Collected c(L);
  collect(std::move(req), &c);
  return push_four(L, c);
}

// get(url, cookie, agent, headers)
int http_get(lua_State* L) {
  std::string_view url = luax::check_view(L, 1);
  HttpRequest req = base_request(L, url);
  req.headers = form_headers(L, kFormType, 2, std::nullopt);
  merge_headers(L, 4, req.headers);
  Collected c(L);
  collect(std::move(req), &c);
  return push_four(L, c);
}

http::NamedTexts sorted_texts(lua_State* L, int arg) {
  if (lua_isnoneornil(L, arg)) return {};
  luaL_checktype(L, arg, LUA_TTABLE);
  return table_headers(L, arg);
}

// upload(url, fields, files, cookie, agent, headers)
int http_upload(lua_State* L) {
  std::string_view url = luax::check_view(L, 1);
  http::NamedTexts fields = sorted_texts(L, 2);
  http::NamedTexts files = sorted_texts(L, 3);
  std::string body, boundary;
  Status st = http::build_multipart(fields, files, &body, &boundary);
  if (!st.ok()) luax::raise_status(L, st);
  HttpRequest req = base_request(L, url);
  req.method = "POST";
  req.headers = form_headers(L, "multipart/form-data;boundary=" + boundary, 4, body.size());
  merge_headers(L, 6, req.headers);
  req.source = source_of(std::move(body));
  Collected c(L);
  collect(std::move(req), &c);
  return push_four(L, c);
}

// download(url, path, cookie, agent, referer, headers) -> status, headers
// The body goes to a file beside the target, renamed over it once a 2xx reply has arrived
// whole; a failure or another status leaves the target as it was. A target that cannot be
// created does not stop the request: its body is read and dropped, and the status is the error.
int http_download(lua_State* L) {
  std::string_view url = luax::check_view(L, 1);
  std::string path = luax::check_path(L, 2);
  HttpRequest req = base_request(L, url);
  req.headers = {{"Content-Type", "application/x-download"},
                 {"Cookie", arg_or_field(L, 3, "cookie")},
                 {"User-Agent", arg_or_field(L, 4, "ua")}};
  std::optional<std::string> referer = lua_isnoneornil(L, 5)
                                           ? http::default_referer(url)
                                           : std::optional<std::string>(luax::check_view(L, 5));
  if (referer) req.headers.push_back({"Referer", *referer});
  merge_headers(L, 6, req.headers);

  HttpResponse resp;
  Status st;
  {
    http::DownloadFile file;
    Status opened = file.open(path);
    req.sink = [&file](std::string_view chunk) {
      return file.is_open() ? file.write(chunk) : Status::Ok();
    };
    st = HttpClient::perform(req, &resp);
    if (!opened.ok()) st = opened;
    if (st.ok() && resp.status >= 200 && resp.status < 300) st = file.commit();
  }
  if (!st.ok()) {
    luax::push(L, st.message());
    lua_pushnil(L);
    return 2;
  }
  lua_pushinteger(L, resp.status);
  push_headers(L, resp);
  return 2;
}

// Calls the function at idx with the nargs values on top. A raise, or a false first result
// with a message, fails. When chunk is given it receives the first result, reset when nil.
Status call_pump(lua_State* L, int idx, int nargs, std::optional<std::string>* chunk) {
  lua_pushvalue(L, idx);
  lua_insert(L, -nargs - 1);
  if (lua_pcall(L, nargs, 2, 0) != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    Status st = Status::IoError(msg ? msg : "(error object is not a string)");
    lua_pop(L, 1);
    return st;
  }
  Status st;
  if (!lua_toboolean(L, -2)) {
    if (!lua_isnil(L, -1)) {
      const char* msg = lua_tostring(L, -1);
      st = Status::IoError(msg ? msg : "(error object is not a string)");
    } else if (chunk) {
      chunk->reset();
    }
  } else if (chunk) {
    if (!lua_isstring(L, -2))
      st = Status::InvalidArgument("source gave a non-string chunk");
    else
      *chunk = std::string(luax::to_view(L, -2));
  }
  lua_pop(L, 2);
  return st;
}

int push_failure(lua_State* L, const Status& st) {
  lua_pushnil(L);
  luax::push(L, st.message());
  return 2;
}

// request{url=, method=, headers=, source=, sink=, redirect=, proxy=, cafile=}
//   -> 1, status, headers, line
int request_table(lua_State* L) {
  lua_settop(L, 1);
  lua_getfield(L, 1, "url");       // 2
  lua_getfield(L, 1, "method");    // 3
  lua_getfield(L, 1, "headers");   // 4
  lua_getfield(L, 1, "source");    // 5
  lua_getfield(L, 1, "sink");      // 6
  lua_getfield(L, 1, "redirect");  // 7
  lua_getfield(L, 1, "proxy");     // 8
  lua_getfield(L, 1, "cafile");    // 9
  if (!lua_isstring(L, 2)) return luaL_error(L, "bad field 'url' in request (string expected)");
  HttpRequest req = base_request(L, luax::to_view(L, 2));
  if (!lua_isnil(L, 3)) req.method = std::string(luax::check_view(L, 3));
  if (lua_istable(L, 4)) req.headers = table_headers(L, 4);
  if (!lua_isnil(L, 7)) req.redirect = lua_toboolean(L, 7);
  if (!lua_isnil(L, 8)) req.proxy = to_text(L, 8);
  if (!lua_isnil(L, 9)) req.ca_file = to_text(L, 9);
  bool has_sink = lua_isfunction(L, 6);
  if (lua_isfunction(L, 5)) {
    req.source = [L](std::string* chunk, bool* done) {
      std::optional<std::string> piece;
      Status st = call_pump(L, 5, 0, &piece);
      *done = st.ok() && !piece;
      if (piece) *chunk = std::move(*piece);
      return st;
    };
  }
  if (has_sink) {
    req.sink = [L](std::string_view chunk) {
      luax::push(L, chunk);
      return call_pump(L, 6, 1, nullptr);
    };
  }
  HttpResponse resp;
  Status st = HttpClient::perform(req, &resp);
  if (has_sink) {
    lua_pushnil(L);
    if (st.ok()) {
      st = call_pump(L, 6, 1, nullptr);
    } else {
      luax::push(L, st.message());
      call_pump(L, 6, 2, nullptr);
    }
  }
  if (!st.ok()) return push_failure(L, st);
  lua_pushinteger(L, 1);
  lua_pushinteger(L, resp.status);
  push_headers(L, resp);
  if (resp.status_line)
    luax::push(L, *resp.status_line);
  else
    lua_pushnil(L);
  return 4;
}

// request(url [, body]) -> body, status, headers, line
int http_request(lua_State* L) {
  if (lua_istable(L, 1)) return request_table(L);
  std::string_view url = luax::check_view(L, 1);
  HttpRequest req = base_request(L, url);
  if (!lua_isnoneornil(L, 2)) {
    std::string body(luax::check_view(L, 2));
    req.method = "POST";
    req.headers = {{"Content-Type", kFormType}, {"Content-Length", std::to_string(body.size())}};
    req.source = source_of(std::move(body));
  }
  Collected c(L);
  collect(std::move(req), &c);
  if (!c.status.ok()) return push_failure(L, c.status);
  c.body.push(L);
  lua_pushinteger(L, c.response.status);
  push_headers(L, c.response);
  if (c.response.status_line)
    luax::push(L, *c.response.status_line);
  else
    lua_pushnil(L);
  return 4;
}

const luaL_Reg kFunctions[] = {
    {"post", http_post},         {"get", http_get},         {"upload", http_upload},
    {"download", http_download}, {"request", http_request}, {nullptr, nullptr},
};

int luaopen_http(lua_State* L) {
  lua_createtable(L, 0, 12);
  lua_pushvalue(L, -1);
  luaL_setfuncs(L, kFunctions, 1); /* every function sees the module table as upvalue 1 */
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cookie");
  lua_newtable(L);
  lua_setfield(L, -2, "header");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "ua");
  lua_pushinteger(L, 60);
  lua_setfield(L, -2, "TIMEOUT");
  lua_pushinteger(L, 80);
  lua_setfield(L, -2, "PORT");
  lua_pushstring(L, kUserAgent);
  lua_setfield(L, -2, "USERAGENT");
  return 1;
}

}  // namespace

KORVANE_MODULE("http", luaopen_http);

}  // namespace korvane::modules
