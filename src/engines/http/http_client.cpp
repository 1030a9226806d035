// The exchange runs on libcurl with its own defaults switched off: the request target, the
// always-sent headers and the redirect rule are this client's. libcurl connects (plain TCP, or
// TLS with certificate checks for https), writes the request line and headers we give it,
// frames the body, skips interim 1xx responses, decodes chunked bodies and reads by length or
// to the close. Header lines reach header_line() raw and are folded here.
#include "engines/http/http_client.hpp"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "engines/http/libcurl.hpp"
#include "engines/http/url.hpp"

namespace korvane::http {
namespace {

std::atomic<uint64_t> g_received{0};  // received_bytes()
std::atomic<uint64_t> g_sent{0};      // sent_bytes()

using Clock = std::chrono::steady_clock;

constexpr long kPollSliceMs = 1000;
// Bound on the bytes of one exchange's status lines, header lines and trailer lines together.
constexpr size_t kMaxHeaderBytes = 256 * 1024;

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr char kBadStatusLine[] = "invalid status line";

Status too_large() {
  return Status::Corruption("response headers too large (over " +
                            std::to_string(kMaxHeaderBytes) + " bytes)");
}

// "HTTP/1." DIGIT SP 3DIGIT [SP reason]: the status lines this client accepts.
bool parse_status_line(std::string_view line, int* status) {
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !is_digits(line.substr(7, 1)) ||
      line[8] != ' ' || !is_digits(line.substr(9, 3)) || (line.size() > 12 && line[12] != ' '))
    return false;
  *status = std::atoi(std::string(line.substr(9, 3)).c_str());
  return true;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool has_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && !std::strchr("!#$%&'*+-.^_`|~", c)) return false;
  }
  return true;
}

std::string base64(std::string_view in) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                 (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  if (size_t rest = in.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// The libcurl handles of one thread, kept between exchanges to spare their set-up; every
// exchange still opens and closes its own connection. An exchange started from inside another
// one (a sink that makes a request) gets handles of its own.
class Handles {
 public:
  Handles() : easy_(curl_easy_init()), multi_(curl_multi_init()) {}
  ~Handles() {
    if (multi_) curl_multi_cleanup(multi_);
    if (easy_) curl_easy_cleanup(easy_);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  // A handle with every option at its default, or null when libcurl could not make one.
  CURL* fresh_easy() {
    if (easy_) curl_easy_reset(easy_);
    return multi_ ? easy_ : nullptr;
  }
  CURLM* multi() const { return multi_; }

 private:
  CURL* easy_;
  CURLM* multi_;
};

// Lends the thread's handles to one exchange, or fresh ones while they are lent out.
class HandleLease {
 public:
  HandleLease() {
    thread_local Handles kept;
    thread_local bool lent = false;
    if (!lent) {
      lent_ = &lent;
      lent = true;
      handles_ = &kept;
    } else {
      own_ = std::make_unique<Handles>();
      handles_ = own_.get();
    }
  }
  ~HandleLease() {
    if (lent_) *lent_ = false;
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  Handles& operator*() { return *handles_; }

 private:
  bool* lent_ = nullptr;
  std::unique_ptr<Handles> own_;
  Handles* handles_ = nullptr;
};

// Lays entry over list: it replaces the entry of the same name (any case) in place.
void put_header(Headers& list, const std::pair<std::string, std::string>& entry) {
  for (auto& e : list) {
    if (same_name(e.first, entry.first)) {
      e = entry;
      return;
    }
  }
  list.push_back(entry);
}

const std::string* find_header(const Headers& list, std::string_view name) {
  for (const auto& e : list)
    if (same_name(e.first, name)) return &e.second;
  return nullptr;
}

Status check_headers(const Headers& list) {
  // One pass over each text: a find_first_of per character costs more than the request's
  // other preparation together.
  auto holds = [](const std::string& s, bool colon) {
    for (char c : s)
      if (c == '\r' || c == '\n' || c == '\0' || (colon && c == ':')) return true;
    return false;
  };
  for (const auto& [name, value] : list) {
    if (name.empty() || holds(name, true))
      return Status::InvalidArgument("invalid header name '" + name + "'");
    if (holds(value, false))
      return Status::InvalidArgument("invalid value of header '" + name +
                                     "': it holds a line break");
  }
  return Status::Ok();
}

// The header lines of one exchange: always-sent headers first, each replaced by the request's
// entry of the same name, then the request's others.
Headers request_headers(const HttpRequest& req, const Url& url) {
  Headers list = {{"Host", url.authority()},
                  {"User-Agent", req.user_agent},
                  {"Connection", "close, TE"},
                  {"TE", "trailers"}};
  if (url.userinfo && url.userinfo->find(':') != std::string::npos) {
    size_t colon = url.userinfo->find(':');
    std::string user = percent_decode(url.userinfo->substr(0, colon));
    std::string password = percent_decode(url.userinfo->substr(colon + 1));
    list.push_back({"Authorization", "Basic " + base64(user + ":" + password)});
  }
  for (const auto& h : req.headers) put_header(list, h);
  return list;
}

// A header list in libcurl's form: "Name: value", or "Name;" for an empty value, plus "Name:"
// lines that switch off the library's own headers which the request does not carry. The
// library only reads the list, so its nodes and texts live in two blocks of ours rather than
// in an allocation for each line.
class HeaderList {
 public:
  HeaderList(const Headers& list, bool has_body, bool proxied) {
    std::vector<size_t> starts;
    auto line = [&](std::string_view name, std::string_view sep, std::string_view value) {
      starts.push_back(text_.size());
      text_.append(name).append(sep).append(value).push_back('\0');
    };
    for (const auto& [name, value] : list) line(name, value.empty() ? ";" : ": ", value);
    // The library adds Expect and Content-Type only to a request with a body, and
    // Proxy-Connection only through a proxy: elsewhere their lines would be read for nothing.
    struct Own {
      const char* name;
      bool added;
    };
    for (const Own& own : {Own{"Accept", true}, Own{"Expect", has_body},
                           Own{"Content-Type", has_body}, Own{"Proxy-Connection", proxied}})
      if (own.added && !find_header(list, own.name)) line(own.name, ":", "");
    nodes_.resize(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
      nodes_[i].data = text_.data() + starts[i];
      nodes_[i].next = i + 1 < starts.size() ? &nodes_[i + 1] : nullptr;
    }
  }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  curl_slist* get() { return nodes_.empty() ? nullptr : nodes_.data(); }

 private:
  std::string text_;
  std::vector<curl_slist> nodes_;
};

// One request and its response on one connection.
class Exchange {
 public:
  Exchange(const HttpRequest& req, std::string_view url, int followed)
      : req_(req), url_(url), followed_(followed) {}

  Status run(const Url& url, HttpResponse* resp);
  bool redirected() const { return redirected_; }

 private:
  static size_t on_header(char* data, size_t size, size_t n, void* self);
  static size_t on_body(char* data, size_t size, size_t n, void* self);
  static size_t on_read(char* data, size_t size, size_t n, void* self);
  static int on_prereq(void* self, char*, char*, int, int);

  bool header_line(std::string_view line);
  bool add_header(std::string_view line);
  bool fail(Status why) {
    abort_ = std::move(why);
    return false;
  }
  size_t read_body(char* data, size_t room);
  Status configure(CURL* e, const Url& url, const Headers& headers, curl_slist* list);
  Status drive(CURL* e, CURLM* m);
  Status failure(CURL* e, CURLcode rc);
  void touch() { last_activity_ = Clock::now(); }

  const HttpRequest& req_;
  std::string_view url_;  // the URL of this exchange, as redirects resolve against it
  int followed_;
  size_t header_bytes_ = 0;
  HttpResponse* resp_ = nullptr;
  bool in_headers_ = false;
  bool headers_done_ = false;
  bool redirected_ = false;
  bool body_started_ = false;
  std::string last_name_;
  Status abort_;  // why a callback stopped the transfer
  std::string pending_;
  size_t pending_at_ = 0;
  bool source_done_ = false;
  bool connected_ = false;
  Clock::time_point last_activity_ = Clock::now();
  char errbuf_[CURL_ERROR_SIZE] = {};
};

// Every value of a Content-Length field, and of its repeats, must be one and the same number:
// a reply framed two ways is refused rather than cut at one of them.
Status check_content_length(std::string_view value, const std::string* before) {
  std::string_view first;
  std::string all = before ? *before + ", " + std::string(value) : std::string(value);
  for (std::string_view rest = all; !rest.empty();) {
    size_t comma = rest.find(',');
    std::string_view v = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!is_digits(v) || v.size() > 18)
      return Status::Corruption("invalid Content-Length '" + std::string(value) + "'");
    if (first.empty()) first = v;
    if (v != first) return Status::Corruption("conflicting Content-Length '" + all + "'");
  }
  return Status::Ok();
}

bool Exchange::add_header(std::string_view line) {
  size_t colon = line.find(':');
  std::string name = lower(trim(line.substr(0, colon)));
  std::string value(trim(line.substr(colon + 1)));
  auto it = resp_->headers.find(name);
  if (name == "content-length") {
    Status st = check_content_length(value, it == resp_->headers.end() ? nullptr : &it->second);
    if (!st.ok()) return fail(st);
  }
  if (it == resp_->headers.end())
    resp_->headers.emplace(name, std::move(value));
  else
    it->second += ", " + value;
  last_name_ = name;
  return true;
}

// Handles one raw header line; false stops the transfer.
bool Exchange::header_line(std::string_view line) {
  touch();
  header_bytes_ += line.size();
  if (header_bytes_ > kMaxHeaderBytes) return fail(too_large());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!in_headers_ && !headers_done_) {
    // A status line: of an interim response, or of the final one.
    if (!parse_status_line(line, &resp_->status)) return fail(Status::Corruption(kBadStatusLine));
    resp_->status_line = std::string(line);
    resp_->headers.clear();
    last_name_.clear();
    in_headers_ = true;
    return true;
  }
  if (line.empty()) {
    if (!in_headers_) return true;  // end of trailers
    in_headers_ = false;
    if (resp_->status >= 100 && resp_->status < 200) return true;
    headers_done_ = true;
    if (should_redirect(req_, url_, *resp_, followed_)) {
      redirected_ = true;  // the redirect's body is not read
      return false;
    }
    return true;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    if (last_name_.empty())
      return fail(
          Status::Corruption("malformed response header: continuation without a header"));
    if (last_name_ == "content-length") return fail(Status::Corruption("invalid Content-Length"));
    resp_->headers[last_name_] += " " + std::string(trim(line));
    return true;
  }
  if (line.find(':') == std::string_view::npos)
    return fail(Status::Corruption("malformed response header '" + std::string(line) + "'"));
  return add_header(line);
}

size_t Exchange::on_header(char* data, size_t size, size_t n, void* self) {
  g_received += size * n;
  auto* ex = static_cast<Exchange*>(self);
  return ex->header_line(std::string_view(data, size * n)) ? size * n : 0;
}

size_t Exchange::on_body(char* data, size_t size, size_t n, void* self) {
  g_received += size * n;
  auto* ex = static_cast<Exchange*>(self);
  ex->touch();
  if (!ex->headers_done_) {  // a reply without a status line
    ex->abort_ = Status::Corruption(kBadStatusLine);
    return 0;
  }
  ex->body_started_ = true;
  if (!ex->req_.sink) return size * n;
  Status st = ex->req_.sink(std::string_view(data, size * n));
  if (st.ok()) return size * n;
  ex->abort_ = st;
  return 0;
}

size_t Exchange::read_body(char* data, size_t room) {
  touch();
  while (pending_at_ == pending_.size() && !source_done_) {
    pending_.clear();
    pending_at_ = 0;
    Status st = req_.source(&pending_, &source_done_);
    if (!st.ok()) {
      abort_ = st;
      return CURL_READFUNC_ABORT;
    }
  }
  size_t n = std::min(room, pending_.size() - pending_at_);
  std::memcpy(data, pending_.data() + pending_at_, n);
  pending_at_ += n;
  return n;
}

size_t Exchange::on_read(char* data, size_t size, size_t n, void* self) {
  return static_cast<Exchange*>(self)->read_body(data, size * n);
}

int Exchange::on_prereq(void* self, char*, char*, int, int) {
  auto* ex = static_cast<Exchange*>(self);
  ex->connected_ = true;
  ex->touch();
  return CURL_PREREQFUNC_OK;
}

Status content_length(const Headers& headers, curl_off_t* out) {
  *out = -1;
  const std::string* v = find_header(headers, "Content-Length");
  if (!v) return Status::Ok();
  std::string_view t = trim(*v);
  if (t.empty() || t.size() > 18 ||
      !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Status::InvalidArgument("invalid Content-Length '" + *v + "'");
  *out = std::stoll(std::string(t));
  return Status::Ok();
}

Status Exchange::configure(CURL* e, const Url& url, const Headers& headers, curl_slist* list) {
  const std::string method = req_.method.empty() ? "GET" : req_.method;
  bool tls = url.is_tls();
  std::string connect_url = std::string(tls ? "https" : "http") + "://" + url.host_for_url() + ":" +
                            std::to_string(effective_port(url, req_.default_port)) + "/";
  std::string target = url.target();
  if (!req_.proxy.empty()) {
    Url proxy;
    Status st = parse_url(req_.proxy, &proxy);
    if (!st.ok()) return Status::InvalidArgument("proxy: " + st.message());
    std::string p = "http://" + (proxy.userinfo ? *proxy.userinfo + "@" : "") +
                    proxy.host_for_url() + ":" +
                    proxy.port.value_or(std::to_string(HttpClient::kDefaultProxyPort));
    curl_easy_setopt(e, CURLOPT_PROXY, p.c_str());
    if (!tls) target = url.absolute();  // https goes through a tunnel in origin form
  } else {
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy from the environment either
  }
  curl_easy_setopt(e, CURLOPT_URL, connect_url.c_str());
  curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(e, CURLOPT_PROXYHEADER, nullptr);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a tunnel's reply is not ours
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A request without a body leaves in one write, which Nagle's rule never holds back: the
  // option's system call is spared. A body may follow its headers in a second write.
  curl_easy_setopt(e, CURLOPT_TCP_NODELAY, req_.source ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   std::max(1L, static_cast<long>(req_.timeout_seconds * 1000)));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Exchange::on_prereq);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!req_.ca_file.empty()) {  // the bundle named is the only one trusted
    curl_easy_setopt(e, CURLOPT_CAINFO, req_.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  if (req_.source) {
    curl_off_t length = -1;
    Status st = content_length(headers, &length);
    if (!st.ok()) return st;
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, length);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Exchange::on_read);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  return Status::Ok();
}

Status Exchange::failure(CURL* e, CURLcode rc) {
  if (!abort_.ok()) return abort_;
  if (rc == CURLE_OPERATION_TIMEDOUT) return Status::IoError("timeout");
  if (!resp_->status_line && (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_WEIRD_SERVER_REPLY))
    return Status::Corruption(kBadStatusLine);
  // libcurl refuses one header line over its own buffer as out of memory.
  if (rc == CURLE_OUT_OF_MEMORY &&
      (!body_started_ || resp_->headers.count("transfer-encoding") != 0))
    return too_large();
  long os_errno = 0;
  curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &os_errno);
  if (rc == CURLE_COULDNT_CONNECT && os_errno == ECONNREFUSED)
    return Status::IoError("connection refused");
  if (rc == CURLE_COULDNT_RESOLVE_HOST) return Status::IoError("host not found");
  return Status::IoError(errbuf_[0] ? errbuf_ : curl_easy_strerror(rc));
}

// Runs the transfer, ending it when the peer stays silent for longer than the timeout once
// the connection is up (libcurl bounds the connect itself).
Status Exchange::drive(CURL* e, CURLM* m) {
  using std::chrono::milliseconds;
  curl_multi_add_handle(m, e);
  auto idle = milliseconds(static_cast<long>(req_.timeout_seconds * 1000));
  curl_off_t sent = 0;
  CURLcode rc = CURLE_OK;
  bool timed_out = false;
  for (int running = 1;;) {
    curl_multi_perform(m, &running);
    if (!running) break;
    curl_off_t now_sent = 0;
    curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &now_sent);
    if (now_sent != sent) {
      sent = now_sent;
      touch();
    }
    long wait_ms = kPollSliceMs;
    if (connected_) {
      auto left = std::chrono::duration_cast<milliseconds>(last_activity_ + idle - Clock::now());
      if (left.count() <= 0) {
        timed_out = true;
        break;
      }
      wait_ms = std::min<long>(wait_ms, left.count());
    }
    curl_multi_poll(m, nullptr, 0, static_cast<int>(wait_ms), nullptr);
  }
  if (!timed_out) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left))
      if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
  }
  long request_size = 0;  // request lines and headers, each request of a redirect chain
  curl_easy_getinfo(e, CURLINFO_REQUEST_SIZE, &request_size);
  curl_off_t uploaded = 0;
  curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  g_sent += static_cast<uint64_t>(request_size) + static_cast<uint64_t>(uploaded);
  curl_multi_remove_handle(m, e);
  if (timed_out) return Status::IoError("timeout");
  if (redirected_) return Status::Ok();
  if (rc != CURLE_OK) return failure(e, rc);
  if (!resp_->status_line) return Status::Corruption(kBadStatusLine);
  if (!headers_done_) return Status::IoError("connection closed inside the response headers");
  return Status::Ok();
}

Status Exchange::run(const Url& url, HttpResponse* resp) {
  resp_ = resp;
  resp_->status = 0;
  resp_->status_line.reset();
  resp_->headers.clear();
  Headers headers = request_headers(req_, url);
  Status st = check_headers(headers);
  if (!st.ok()) return st;
  HeaderList list(headers, static_cast<bool>(req_.source), !req_.proxy.empty());
  HandleLease lease;
  Handles& handles = *lease;
  CURL* easy = handles.fresh_easy();
  if (!easy) return Status::IoError("cannot start an HTTP transfer");
  st = configure(easy, url, headers, list.get());
  if (!st.ok()) return st;
  st = drive(easy, handles.multi());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);  // errbuf_ dies with this exchange
  return st;
}

}  // namespace

uint64_t received_bytes() { return g_received.load(); }

uint64_t sent_bytes() { return g_sent.load(); }

bool should_redirect(const HttpRequest& req, std::string_view url, const HttpResponse& resp,
                     int followed) {
  if (!req.redirect || req.source || followed >= HttpClient::kMaxRedirects) return false;
  if (!req.method.empty() && req.method != "GET" && req.method != "HEAD") return false;
  int s = resp.status;
  if (s != 301 && s != 302 && s != 303 && s != 307) return false;
  auto it = resp.headers.find("location");
  if (it == resp.headers.end() || trim(it->second).empty()) return false;
  // Only to web URLs: another scheme would send an HTTP request to whatever host and port
  // the Location names. A reference without a scheme keeps the current one.
  Url target;
  if (!parse_url(resolve_reference(url, trim(it->second)), &target).ok()) return false;
  std::string scheme = lower(target.scheme);
  return scheme == "http" || scheme == "https" || scheme.empty();
}

Status HttpClient::perform(const HttpRequest& request, HttpResponse* response) {
  if (const Status& loaded = load_libcurl(); !loaded.ok()) return loaded;
  global_init();
  if (request.method.size() > 0 && !is_token(request.method))
    return Status::InvalidArgument("invalid method '" + request.method + "'");
  std::string current = request.url;
  std::string last_followed;
  for (int followed = 0;; ++followed) {
    if (has_line_break(current) || current.find('\0') != std::string::npos)
      return Status::InvalidArgument("invalid URL: it holds a line break");
    Url url;
    Status st = parse_url(current, &url);
    if (!st.ok()) return st;
    Exchange exchange(request, current, followed);
    st = exchange.run(url, response);
    if (!st.ok()) return st;
    if (!exchange.redirected()) break;
    last_followed = resolve_reference(current, std::string(trim(response->headers["location"])));
    current = last_followed;
    response->redirects = followed + 1;
  }
  if (!last_followed.empty()) response->headers.emplace("location", last_followed);
  return Status::Ok();
}

}  // namespace korvane::http
