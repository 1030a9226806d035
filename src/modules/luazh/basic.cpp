// Basic tools, unit conversion and colour values of `luazh`: marker-delimited cuts and
// literal replacement over the interpreter's pattern matcher, character counting and
// positions over UTF-8, decimal rounding on the number's text form, colour texts.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engines/luacode/utf8_sequence.hpp"
#include "host/chunk_loader.hpp"
#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

bool is_punct(unsigned char c) { return c >= 0x21 && c <= 0x7e && !std::isalnum(c); }

// "%" before every ASCII punctuation character, so the marker matches itself.
std::string escape_marker(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (unsigned char c : s) {
    if (is_punct(c)) out.push_back('%');
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// 截取(text, start, end): string.match(text, escaped start .. "(.-)" .. end). The matcher
// would try every position; only those where the literal start marker occurs can match, so
// they are found directly and the pattern is tried anchored there, in the same order.
int zh_cut(lua_State* L) {
  std::string_view text = luax::check_view(L, 1);
  std::string_view start = luax::check_view(L, 2);
  std::string pattern = "^" + escape_marker(start) + "(.-)";
  pattern.append(luax::check_view(L, 3));
  push_string_library(L);
  lua_getfield(L, -1, "match");
  int match = lua_gettop(L);
  for (size_t pos = 0; (pos = text.find(start, pos)) != std::string_view::npos; ++pos) {
    lua_pushvalue(L, match);
    lua_pushvalue(L, 1);
    luax::push(L, pattern);
    lua_pushinteger(L, static_cast<lua_Integer>(pos + 1));
    lua_call(L, 3, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    if (pos >= text.size()) break;
  }
  lua_pushnil(L);
  return 1;
}

// 替换(text, search, replacement): every occurrence replaced, both taken literally.
int zh_replace(lua_State* L) {
  std::string_view text = luax::check_view(L, 1);
  std::string_view search = luax::check_view(L, 2);
  std::string_view repl = luax::check_view(L, 3);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (search.empty()) {  // the empty pattern matches before every byte and at the end
    for (char c : text) {
      luaL_addlstring(&b, repl.data(), repl.size());
      luaL_addchar(&b, c);
    }
    luaL_addlstring(&b, repl.data(), repl.size());
    luaL_pushresult(&b);
    return 1;
  }
  size_t pos = 0;
  for (size_t hit; (hit = text.find(search, pos)) != std::string_view::npos; pos = hit + search.size()) {
    luaL_addlstring(&b, text.data() + pos, hit - pos);
    luaL_addlstring(&b, repl.data(), repl.size());
  }
  luaL_addlstring(&b, text.data() + pos, text.size() - pos);
  luaL_pushresult(&b);
  return 1;
}

// 字符串长度(text): characters, or bytes when the text is not valid UTF-8.
int zh_length(lua_State* L) {
  std::string_view s = luax::check_view(L, 1);
  lua_Integer count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = luacode::utf8_sequence(s, i);
    if (n == 0) {
      lua_pushinteger(L, static_cast<lua_Integer>(s.size()));
      return 1;
    }
    i += n;
  }
  lua_pushinteger(L, count);
  return 1;
}

bool continuation(std::string_view s, size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// utf8.offset(s, n): the byte (0-based) where the n-th character begins (negative from the
// end, 0 the character holding the first byte); npos when there is none.
size_t char_offset(std::string_view s, lua_Integer n) {
  size_t pos = n > 0 ? 0 : s.size();
  if (n == 0) {
    while (pos > 0 && continuation(s, pos)) --pos;
    return pos;
  }
  if (n < 0) {
    for (; n < 0 && pos > 0; ++n) {
      do --pos; while (pos > 0 && continuation(s, pos));
    }
  } else {
    for (--n; n > 0 && pos < s.size(); --n) {
      do ++pos; while (continuation(s, pos));
    }
  }
  return n == 0 ? pos : std::string_view::npos;
}

lua_Integer position_arg(lua_State* L, int arg) {
  lua_Number v = luaL_checknumber(L, arg);
  lua_Integer i = 0;
  if (!lua_numbertointeger(v, &i)) luaL_argerror(L, arg, "number has no integer representation");
  return i;
}

// sjj(text, first[, last]): substring by character positions, both included.
int zh_sub(lua_State* L) {
  std::string_view s = luax::check_view(L, 1);
  lua_Integer first = position_arg(L, 2);
  size_t start = char_offset(s, first == 0 ? 1 : first);
  luaL_argcheck(L, start != std::string_view::npos, 2, "position out of range");
  size_t end = s.size();
  if (!lua_isnoneornil(L, 3)) {
    lua_Integer last = position_arg(L, 3);
    if (last != -1) {
      end = char_offset(s, last + 1);
      luaL_argcheck(L, end != std::string_view::npos, 3, "position out of range");
      if (last == 0) end = 0;
    }
  }
  luax::push(L, end > start ? s.substr(start, end - start) : std::string_view());
  return 1;
}

// Decimal rounding, ties away from zero, of a number's text form at `places` decimals
// (negative places round to tens, hundreds...). False when the text is not a number.
bool round_decimal(std::string_view text, lua_Integer places, std::string* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  long long exponent = 0;
  bool seen_digit = false, seen_point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits.push_back(c);
      seen_digit = true;
      if (seen_point) --exponent;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (!seen_digit) return false;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    char* endp = nullptr;
    std::string rest(text.substr(i + 1));
    if (rest.empty() || !(std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '+' || rest[0] == '-'))
      return false;
    long long e = std::strtoll(rest.c_str(), &endp, 10);
    if (*endp != '\0') return false;
    exponent += e;
  }
  // value = digits x 10^exponent; keep digits down to 10^-places.
  long long drop = -places - exponent;
  if (drop > 0) {
    bool up = false;
    if (drop <= static_cast<long long>(digits.size())) {
      up = digits[digits.size() - drop] >= '5';
      digits.resize(digits.size() - drop);
    } else {
      digits.clear();
    }
    if (digits.empty()) digits = "0";
    if (up) {
      size_t k = digits.size();
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0) digits.insert(digits.begin(), '1'); else ++digits[k - 1];
    }
    exponent = -places;
  }
  bool zero = digits.find_first_not_of('0') == std::string::npos;
  *out = (negative && !zero ? "-" : "") + digits + "e" + std::to_string(exponent);
  return true;
}

// 取小数点后n位(number, places)
int zh_round(lua_State* L) {
  luaL_checkany(L, 1);
  lua_Integer places = luaL_checkinteger(L, 2);
  size_t len = 0;
  const char* text = luaL_tolstring(L, 1, &len);
  std::string rounded;
  if (lua_type(L, 1) != LUA_TNUMBER && lua_type(L, 1) != LUA_TSTRING)
    luaL_argerror(L, 1, "number expected");
  if (!round_decimal(std::string_view(text, len), places, &rounded))
    luax::raise_at_caller(L, std::string("java.lang.NumberFormatException: Character array is missing \"exponent\" mark 'e' or 'E'.: ") + text);
  lua_pushnumber(L, std::strtod(rounded.c_str(), nullptr));
  return 1;
}

// 随机数(low, high): math.random of the interpreter.
int zh_random(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, "math");
  lua_getfield(L, -1, "random");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

// 执行代码(source): true when it compiled and ran; else prints the reason, false.
int zh_run_code(lua_State* L) {
  std::string_view src = luax::check_view(L, 1);
  int rc = host::load_chunk(L, src, "=(执行代码)", "t");
  if (rc == LUA_OK) rc = lua_pcall(L, 0, 0, 0);
  if (rc == LUA_OK) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushstring(L, "执行代码失败: ");
  luaL_tolstring(L, -2, nullptr);
  lua_concat(L, 2);
  print_value(L, -1);
  lua_pushboolean(L, 0);
  return 1;
}

// shell脚本(command): the whole standard output, nil when the pipe cannot be opened.
int zh_shell(lua_State* L) {
  std::string cmd(luaL_tolstring(L, 1, nullptr));
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    lua_pushnil(L);
    return 1;
  }
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  luax::push(L, out);
  return 1;
}

lua_Number scaled_density(lua_State* L) {
  call_activity(L, "getResources", 0, 1);
  call_method(L, -1, "getDisplayMetrics", 0);
  lua_getfield(L, -1, "scaledDensity");
  lua_Number d = lua_tonumber(L, -1);
  lua_pop(L, 3);
  return d;
}

int zh_to_px(lua_State* L) {
  lua_Number v = luaL_checknumber(L, 1);
  lua_pushnumber(L, v * scaled_density(L) + 0.5);
  return 1;
}

int zh_from_px(lua_State* L) {
  lua_Number v = luaL_checknumber(L, 1);
  lua_pushnumber(L, v / scaled_density(L) + 0.5);
  return 1;
}

bool parse_hex(std::string_view s, lua_Integer* out) {
  if (s.empty()) return false;
  unsigned long long v = 0;
  for (char c : s) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : std::isxdigit(static_cast<unsigned char>(c)) ? (std::tolower(c) - 'a' + 10) : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = static_cast<lua_Integer>(v);
  return true;
}

// 转16进制(colour text): a non-negative colour number, 0 when unreadable.
int zh_colour_number(lua_State* L) {
  std::string_view s = lua_type(L, 1) == LUA_TSTRING ? luax::to_view(L, 1) : std::string_view();
  size_t hash = s.find('#');
  if (hash != std::string_view::npos && hash + 1 < s.size()) s = s.substr(hash + 1);
  lua_Integer v = 0;
  if (s.size() == 6) {
    if (!parse_hex("ff" + std::string(s), &v)) v = 0;
  } else if (s.size() == 8) {
    if (!parse_hex(s, &v)) v = 0;
  } else if (!s.empty()) {
    std::string text(s);
    if (lua_stringtonumber(L, text.c_str()) != 0) {
      lua_Integer n = 0;
      if (lua_isinteger(L, -1)) n = lua_tointeger(L, -1);
      else if (!lua_numbertointeger(lua_tonumber(L, -1), &n)) n = 0;
      v = n < 0 ? 0 : n;
    }
  }
  lua_pushinteger(L, v);
  return 1;
}

// 颜色字体(text, colour): a SpannableString coloured over its whole length.
int zh_coloured_text(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checkinteger(L, 2);
  import(L, "android.text.SpannableString");
  import(L, "android.text.style.ForegroundColorSpan");
  import(L, "android.text.Spannable");
  push_name(L, "SpannableString");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  int span = lua_gettop(L);
  push_name(L, "ForegroundColorSpan");
  lua_pushvalue(L, 2);
  lua_call(L, 1, 1);
  lua_pushinteger(L, 0);
  call_method(L, span, "length", 0);
  push_field(L, "Spannable", "SPAN_EXCLUSIVE_INCLUSIVE");
  call_method(L, span, "setSpan", 4, 0);
  lua_settop(L, span);
  return 1;
}

const Function kFunctions[] = {
    {"截取", nullptr, zh_cut},
    {"替换", nullptr, zh_replace},
    {"字符串长度", nullptr, zh_length},
    {"sjj", nullptr, zh_sub},
    {"取小数点后n位", nullptr, zh_round},
    {"随机数", nullptr, zh_random},
    {"执行代码", nullptr, zh_run_code},
    {"shell脚本", nullptr, zh_shell},
    {"打印", nullptr, print_first},
    {"dp2px", nullptr, zh_to_px},
    {"sp2px", nullptr, zh_to_px},
    {"px2dp", nullptr, zh_from_px},
    {"px2sp", nullptr, zh_from_px},
    {"转16进制", nullptr, zh_colour_number},
    {"颜色字体", nullptr, zh_coloured_text},
};

}  // namespace

int print_first(lua_State* L) {
  lua_settop(L, 1);
  print_value(L, 1);
  return 0;
}

void set_text_field(lua_State* L, const char* key, const char* value) {
  lua_pushstring(L, value);
  lua_setfield(L, -2, key);
}

void print_value(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  lua_getglobal(L, "print");
  lua_pushvalue(L, idx);
  lua_call(L, 1, 0);
}

void define_basic(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
