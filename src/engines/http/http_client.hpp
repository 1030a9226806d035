// HttpClient: one HTTP/1.1 exchange per call over a fresh connection, with redirects followed
// by the client's own rule, request bodies pulled from a source and response bodies pushed to a
// sink. perform() blocks the calling thread; it holds no state between calls, so separate
// threads may each call it. Failures come back as a Status, never as exceptions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/status.hpp"

namespace korvane::http {

// Gives the next piece of the request body in *chunk, or sets *done at the end.
using BodySource = std::function<Status(std::string* chunk, bool* done)>;
// Receives the response body piece by piece; a failed status ends the exchange.
using BodySink = std::function<Status(std::string_view chunk)>;

struct HttpRequest {
  std::string url;
  std::string method;  // empty means GET
  // Request headers in the order given; a later entry replaces an earlier one whose name is the
  // same in any letter case. An entry replaces the always-sent header of that name.
  std::vector<std::pair<std::string, std::string>> headers;
  BodySource source;            // null: no body
  BodySink sink;                // null: the body is read and dropped
  bool redirect = true;         // follow redirects by the client's rule
  std::string proxy;            // proxy URL, empty for a direct connection
  double timeout_seconds = 60;  // connect, and every wait for the peer
  int default_port = 80;        // port of a plain URL that names none
  std::string user_agent;       // sent when the request has no User-Agent header
  std::string ca_file;          // the only certificates trusted for TLS; empty: the system's
};

struct HttpResponse {
  int status = 0;
  std::optional<std::string> status_line;      // "HTTP/1.x NNN reason" as received
  std::map<std::string, std::string> headers;  // lower-case names; repeats joined by ", "
  int redirects = 0;                           // redirects followed
};

// The headers every exchange carries and the request line's form are the client's; the caller
// adds its own through HttpRequest::headers. Header names or values holding CR or LF, and URLs
// holding them, are refused before anything is sent.
class HttpClient {
 public:
  static constexpr int kMaxRedirects = 5;
  static constexpr int kDefaultProxyPort = 3128;

  // Runs the request and its redirects; on success *response holds the final response.
  static Status perform(const HttpRequest& request, HttpResponse* response);
};

// Bytes that every exchange of the process has received so far, header lines and bodies
// (the platform's traffic counters read it). Thread-safe.
uint64_t received_bytes();
// Bytes that every exchange of the process has sent so far: request lines, headers and bodies.
uint64_t sent_bytes();

// True when status, method, body and Location call for another request by the redirect rule:
// the Location, resolved against url, must name an http or https URL.
bool should_redirect(const HttpRequest& request, std::string_view url,
                     const HttpResponse& response, int followed);

}  // namespace korvane::http
