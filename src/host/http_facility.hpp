// The host's asynchronous HTTP facility: one request per call, run on a pool thread of its
// own over the HTTP client, its completion handed back to the interpreter that started it and
// run on that interpreter's thread (the UI loop for the screen's interpreter). A request holds
// the run's UI loop until its completion has run. Plain http:// is served for loopback hosts
// only; https:// for any host. start_http_request is called on the interpreter's own thread.
#pragma once

#include <lua.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engines/status.hpp"

namespace korvane::host {

struct FacilityRequest {
  std::string method = "GET";  // GET, DELETE, POST, PUT
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string body;       // POST and PUT: the body text
  std::string body_file;  // non-empty: the body is this local file's bytes instead
  double timeout_seconds = 60;  // bound on the whole exchange
};

// code: the HTTP status, or -1 when no response came (body then holds the failure's text).
struct FacilityReply {
  int code = -1;
  std::string body;
};

// Runs with the starting interpreter on its own thread. Dropped unrun (destroyed on any
// thread) when that interpreter has ended first, so it must own nothing of the interpreter
// that needs that thread to release.
using FacilityCompletion = std::function<void(lua_State* L, FacilityReply reply)>;

// Starts req and returns at once. Fails, starting nothing, when L has no thread to complete on
// (an interpreter of a task, which ends with its function) or when the run is ending.
Status start_http_request(lua_State* L, FacilityRequest req, FacilityCompletion done);

// Runs req on the calling thread (the pool's work); exposed for the facility's tests.
FacilityReply perform_facility_request(const FacilityRequest& req);

}  // namespace korvane::host
