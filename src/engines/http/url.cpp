// URL grammar used here (generic syntax, no scheme-specific checks):
//   url       := [scheme ":"] ["//" authority] path ["?" query] ["#" fragment]
//   scheme    := ALPHA (ALPHA | DIGIT | "+" | "-" | ".")*
//   authority := [userinfo "@"] host [":" port]
//   host      := "[" ipv6 "]" | chars other than ":" , "/", "?", "#"
#include "engines/http/url.hpp"

#include <cctype>
#include <vector>

namespace korvane::http {
namespace {

// The five generic components of a URI reference; absent parts are nullopt.
struct Parts {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Cuts off the scheme, fragment, query and authority in that order, each from what the earlier
// cuts left; the rest is the path. It rejects nothing: "example.org/path" comes out as a path
// alone, and parse_url() then refuses it for having no authority.
Parts split(std::string_view s) {
  Parts p;
  size_t colon = s.find(':');
  // Text before the first ':' is a scheme only if it starts with a letter and holds nothing but
  // scheme characters, so the colon in "/a:b" or "x?t=1:2" stays where it is.
  if (colon != std::string_view::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(s[0]))) {
    bool ok = true;
    for (size_t i = 0; i < colon && ok; ++i) ok = is_scheme_char(s[i]);
    if (ok) {
      p.scheme = std::string(s.substr(0, colon));
      s.remove_prefix(colon + 1);
    }
  }
  // The fragment goes before the query because a '?' after '#' belongs to the fragment: "p#a?b"
  // has path "p" and no query.
  if (size_t hash = s.find('#'); hash != std::string_view::npos) {
    p.fragment = std::string(s.substr(hash + 1));
    s = s.substr(0, hash);
  }
  if (size_t q = s.find('?'); q != std::string_view::npos) {
    p.query = std::string(s.substr(q + 1));
    s = s.substr(0, q);
  }
  if (s.substr(0, 2) == "//") {
    s.remove_prefix(2);
    // Query and fragment are already gone, so only '/' or the end of the text can close the
    // authority: "//h?q" gives "h".
    size_t end = s.find('/');
    if (end == std::string_view::npos) end = s.size();
    p.authority = std::string(s.substr(0, end));
    s.remove_prefix(end);
  }
  p.path = std::string(s);
  return p;
}

// Keeps the segments as a stack that ".." pops: "/b/c/../g" pushes b and c, drops c, pushes g and
// gives "/b/g".
std::string remove_dot_segments(std::string_view in) {
  std::vector<std::string> out;
  bool absolute = !in.empty() && in[0] == '/';
  bool trailing = false;
  size_t i = absolute ? 1 : 0;
  // With <=, a path ending in '/' gets one more round, whose empty segment preserves that slash:
  // "/a/" yields "a" and "".
  while (i <= in.size()) {
    size_t slash = in.find('/', i);
    if (slash == std::string_view::npos) slash = in.size();
    std::string_view seg = in.substr(i, slash - i);
    bool last = slash == in.size();
    trailing = false;
    if (seg == ".") {
      trailing = last;
    } else if (seg == "..") {
      // With nothing left to pop, ".." is dropped, so a path cannot climb above its root.
      if (!out.empty()) out.pop_back();
      trailing = last;
    } else {
      out.emplace_back(seg);
    }
    i = slash + 1;
  }
  std::string r = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) r += '/';
    r += out[k];
  }
  // A final "." or ".." stands for a directory, so "/b/c/.." becomes "/b/" and not "/b".
  if (trailing && !r.empty() && r.back() != '/') r += '/';
  return r;
}

std::string merge_paths(const Parts& base, const std::string& ref_path) {
  if (base.authority && base.path.empty()) return "/" + ref_path;
  size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return ref_path;
  return base.path.substr(0, slash + 1) + ref_path;
}

std::string join(const Parts& p) {
  std::string r;
  if (p.scheme) r += *p.scheme + ":";
  if (p.authority) r += "//" + *p.authority;
  r += p.path;
  if (p.query) r += "?" + *p.query;
  return r;
}

// Gives -1 for a character that is no hex digit, which percent_decode() tests for.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits authority into user info, host and port.
Status split_authority(std::string_view a, Url* out) {
  // The last '@' separates, so "a@b@h" has user info "a@b" and host "h".
  if (size_t at = a.rfind('@'); at != std::string_view::npos) {
    out->userinfo = std::string(a.substr(0, at));
    a.remove_prefix(at + 1);
  }
  std::string_view port;
  bool has_port = false;
  // Brackets are handled before the search for ':', since the colons inside an IPv6 literal would
  // otherwise pass for the port separator.
  if (!a.empty() && a[0] == '[') {
    size_t close = a.find(']');
    if (close == std::string_view::npos)
      return Status::InvalidArgument("invalid host '" + std::string(a) + "'");
    out->host = std::string(a.substr(1, close - 1));
    std::string_view rest = a.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return Status::InvalidArgument("invalid host '" + std::string(a) + "'");
      port = rest.substr(1);
      has_port = true;
    }
  } else if (size_t colon = a.rfind(':'); colon != std::string_view::npos) {
    out->host = std::string(a.substr(0, colon));
    port = a.substr(colon + 1);
    has_port = true;
  } else {
    out->host = std::string(a);
  }
  if (out->host.empty()) return Status::InvalidArgument("invalid host '" + out->host + "'");
  // A bare colon, as in "h:", is accepted and leaves the port absent.
  if (has_port && !port.empty()) {
    long value = 0;
    bool digits = port.size() <= 5;
    for (char c : port) {
      digits = digits && std::isdigit(static_cast<unsigned char>(c));
      value = value * 10 + (c - '0');
    }
    if (!digits || value < 1 || value > 65535)
      return Status::InvalidArgument("invalid port '" + std::string(port) + "'");
    // The text is kept as written: "080" appears unchanged in authority(), while effective_port()
    // reads it as 80.
    out->port = std::string(port);
  }
  return Status::Ok();
}

}  // namespace

bool Url::is_tls() const {
  if (scheme.size() != 5) return false;
  std::string lower;
  for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "https";
}

std::string Url::host_for_url() const { return ipv6_host() ? "[" + host + "]" : host; }

std::string Url::authority() const { return host_for_url() + (port ? ":" + *port : ""); }

std::string Url::target() const { return path + (query ? "?" + *query : ""); }

std::string Url::absolute() const {
  return (scheme.empty() ? "http" : scheme) + "://" + authority() + target();
}

// On failure out may already hold the parts read before the error, so use it only after Ok.
Status parse_url(std::string_view text, Url* out) {
  *out = Url();
  Parts p = split(text);
  out->scheme = p.scheme.value_or("");
  if (!p.authority) return Status::InvalidArgument("invalid host ''");
  Status st = split_authority(*p.authority, out);
  if (!st.ok()) return st;
  out->path = p.path.empty() ? "/" : p.path;
  out->query = p.query;
  return Status::Ok();
}

// std::stoi throws on text that is not a number; parse_url() stores only digits, and a Url filled
// in by hand must do the same.
int effective_port(const Url& url, int default_port) {
  if (url.port) return std::stoi(*url.port);
  return url.is_tls() ? 443 : default_port;
}

std::string resolve_reference(std::string_view base_text, std::string_view ref_text) {
  Parts base = split(base_text);
  Parts ref = split(ref_text);
  Parts t;
  if (ref.scheme) {
    t = ref;
    t.path = remove_dot_segments(ref.path);
  } else if (ref.authority) {
    t = ref;
    t.scheme = base.scheme;
    t.path = remove_dot_segments(ref.path);
  } else {
    t.scheme = base.scheme;
    t.authority = base.authority;
    // An empty reference path keeps the base path as it is; "" also keeps the base query, while
    // "?y" replaces it.
    if (ref.path.empty()) {
      t.path = base.path;
      t.query = ref.query ? ref.query : base.query;
    } else {
      t.path = remove_dot_segments(ref.path[0] == '/' ? ref.path : merge_paths(base, ref.path));
      t.query = ref.query;
    }
  }
  return join(t);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // Skipping both digits means the output is not decoded again: "%2541" becomes "%41", not
        // "A".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace korvane::http
