/*
 * Runs HTTP requests away from the interpreter's thread and hands each result back to it.
 * start_http_request captures the caller's home and a hold on the UI loop, then a pool thread runs
 * perform_facility_request. That call blocks: it checks the address, lets the client pull the body
 * from a source and push the reply into a sink, and turns a failure into code -1 with its text.
 * The reply is posted home, where the completion runs before the hold is released.
 */
#include "host/http_facility.hpp"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engines/http/http_client.hpp"
#include "engines/http/url.hpp"
#include "host/worker.hpp"
#include "platform/async_task.hpp"

namespace korvane::host {
namespace {

constexpr char kUserAgent[] = "korvane-http/1.0";

// The facility's own threads, so that requests waiting on the network never hold back the
// script's tasks on AsyncTask's pool. Never destroyed: detached threads may outlive main.
platform::ThreadPoolExecutor& pool() {
  static auto* p = new platform::ThreadPoolExecutor();
  return *p;
}

// Judges the spelling of the host alone, with no name lookup; ::1 matches only without brackets.
bool is_loopback(const std::string& host) {
  return host.rfind("127.", 0) == 0 || host == "::1" || strcasecmp(host.c_str(), "localhost") == 0;
}

// Refuses what the facility does not serve: other schemes, and plain http beyond loopback.
Status check_url(const std::string& text) {
  http::Url url;
  Status st = http::parse_url(text, &url);
  if (!st.ok()) return st;
  // TLS returns before the loopback test, so https reaches any host, and the scheme test below
  // only has to tell http from the rest.
  if (url.is_tls()) return Status::Ok();
  if (strcasecmp(url.scheme.c_str(), "http") != 0)
    return Status::InvalidArgument("unsupported scheme '" + url.scheme + "' in " + text);
  if (!is_loopback(url.host))
    return Status::InvalidArgument("cleartext HTTP to " + url.host + " not permitted: use https");
  return Status::Ok();
}

// Keeps a reference to body, so the string must outlive the source; the caller's request does, as
// perform blocks. The first call gives the whole text and the second an empty chunk with done set,
// while an empty body is done at once.
http::BodySource text_source(const std::string& body) {
  auto sent = std::make_shared<bool>(false);
  return [&body, sent](std::string* chunk, bool* done) {
    if (*sent) {
      chunk->clear();
      *done = true;
    } else {
      *chunk = body;
      *sent = true;
      *done = body.empty();
    }
    return Status::Ok();
  };
}

struct FileCloser {
  void operator()(FILE* f) const {
    // A shared_ptr runs its deleter even for a null pointer given with one, as after a failed
    // fopen, and fclose must not get null.
    if (f) std::fclose(f);
  }
};

// The end shows as a read of zero bytes: a file of 200010 bytes gives three full chunks, one of
// 3402, then an empty one with done set.
http::BodySource file_source(std::shared_ptr<FILE> file) {
  return [file](std::string* chunk, bool* done) {
    chunk->resize(64 * 1024);
    size_t n = std::fread(chunk->data(), 1, chunk->size(), file.get());
    chunk->resize(n);
    // Zero bytes can also mean a failed read, which must not pass for the end of the body.
    if (n == 0 && std::ferror(file.get())) return Status::IoError(std::strerror(errno));
    *done = n == 0;
    return Status::Ok();
  };
}

FacilityReply failure(const Status& st) { return {-1, st.message()}; }

}  // namespace

FacilityReply perform_facility_request(const FacilityRequest& req) {
  Status st = check_url(req.url);
  if (!st.ok()) return failure(st);
  http::HttpRequest hr;
  hr.url = req.url;
  hr.method = req.method;
  hr.headers = req.headers;
  // Following a redirect here would lead to an address check_url has not seen.
  hr.redirect = false;
  hr.user_agent = kUserAgent;
  hr.timeout_seconds = req.timeout_seconds;
  std::shared_ptr<FILE> file;
  if (!req.body_file.empty()) {
    file.reset(std::fopen(req.body_file.c_str(), "rb"), FileCloser());
    // Type and size are taken from the open descriptor, so they belong to the very file that is
    // read, even if the path is replaced meanwhile.
    struct stat sb {};
    if (!file || ::fstat(fileno(file.get()), &sb) != 0 || !S_ISREG(sb.st_mode))
      return failure(Status::IoError("cannot read " + req.body_file + ": " +
                                     (file ? "not a regular file" : std::strerror(errno))));
    hr.headers.push_back({"Content-Length", std::to_string(sb.st_size)});
    hr.source = file_source(file);
  } else if (req.method == "POST" || req.method == "PUT") {
    // Sent for an empty body too, as Content-Length: 0.
    hr.headers.push_back({"Content-Length", std::to_string(req.body.size())});
    hr.source = text_source(req.body);
  }
  // The client bounds each wait; the sink bounds the whole exchange.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int64_t>(req.timeout_seconds * 1000));
  std::string body;
  hr.sink = [&body, deadline](std::string_view chunk) {
    if (std::chrono::steady_clock::now() > deadline) return Status::IoError("timeout");
    body.append(chunk);
    return Status::Ok();
  };
  http::HttpResponse resp;
  st = http::HttpClient::perform(hr, &resp);
  // Only a failed exchange becomes -1; a status such as 404 is an ordinary reply.
  if (!st.ok()) return failure(st);
  return {resp.status, std::move(body)};
}

Status start_http_request(lua_State* L, FacilityRequest req, FacilityCompletion done) {
  std::shared_ptr<Home> home = home_of(L);
  if (!home)
    return Status::InvalidArgument(
        "no looper to complete the request on: start it from the UI thread or a runtime thread");
  Hold hold;
  try {
    hold = hold_loop();
  } catch (const std::exception& e) {
    return Status::InvalidArgument(e.what());
  }
  pool().submit([home = std::move(home), hold = std::move(hold), req = std::move(req),
                 done = std::move(done)]() mutable {
    // Shared, so that a copy of the posted closure does not duplicate the body.
    auto reply = std::make_shared<FacilityReply>(perform_facility_request(req));
    // The hold goes with the job: released once the completion has run or been dropped.
    home->post([reply, done = std::move(done), hold = std::move(hold)](lua_State* S) mutable {
      done(S, std::move(*reply));
      // What the completion owns is destroyed while the loop is still held; with the hold released
      // first, the run could end under it.
      done = nullptr;
      hold.reset();
    });
  });
  return Status::Ok();
}

}  // namespace korvane::host
