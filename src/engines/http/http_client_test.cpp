/*
 * Checks HttpClient over loopback sockets: a reply script is parsed into routes, a server answers
 * from them, and the tests compare what the caller got back with the raw bytes the server
 * received. Requests usually go through fetch(), which installs its own sink and gathers status,
 * response and body into one Result; tests that need another sink call perform() directly. The
 * server must outlive the exchange, so tests keep it in a local variable. The rule for redirect
 * targets is checked without a socket, through should_redirect().
 */
#include "engines/http/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "engines/http/testing/loopback_test_server.hpp"

namespace korvane::http {
namespace {

using testing::LoopbackTestServer;
using testing::Route;

// Uses EXPECT rather than ASSERT because an ASSERT returns without a value, which a function
// returning a pointer cannot do. A script that fails to parse is therefore reported, but the
// calling test still goes on.
std::unique_ptr<LoopbackTestServer> serve(const std::string& script) {
  std::vector<Route> routes;
  Status st = testing::parse_reply_script(script, &routes);
  EXPECT_TRUE(st.ok()) << st.message();
  auto server = std::make_unique<LoopbackTestServer>(std::move(routes));
  st = server->start();
  EXPECT_TRUE(st.ok()) << st.message();
  return server;
}

// The server must already be started, as its port is part of the result. There is no slash at the
// end, so callers append a path that begins with one.
std::string base(const LoopbackTestServer& s) {
  return "http://127.0.0.1:" + std::to_string(s.port());
}

struct Result {
  Status status;
  HttpResponse response;
  std::string body;
};

// Takes the request by value because it replaces the sink: the caller's copy stays as it was and
// can be changed and sent again, but a sink set by the caller is never used.
Result fetch(HttpRequest req) {
  Result r;
  // Capturing the local result by reference works because perform() blocks, so no piece can arrive
  // after this function has returned.
  req.sink = [&r](std::string_view chunk) {
    r.body.append(chunk);
    return Status::Ok();
  };
  r.status = HttpClient::perform(req, &r.response);
  return r;
}

// Sets a fixed User-Agent so that a test can compare the whole request text. Requests built by
// hand have to set their own.
Result fetch(const std::string& url) {
  HttpRequest req;
  req.url = url;
  req.user_agent = "agent/1";
  return fetch(req);
}

// Hands out one part per call and reports the end in a further call that leaves *chunk alone. For
// {"x"} the first call gives "x" with *done false, and the second sets *done true.
BodySource pieces(std::vector<std::string> parts) {
  // The remaining parts are shared because a BodySource can be copied: copies then continue from
  // the same position instead of each starting again. A source is used up after one pass.
  auto left = std::make_shared<std::vector<std::string>>(std::move(parts));
  return [left](std::string* chunk, bool* done) {
    *done = left->empty();
    if (!*done) {
      *chunk = left->front();
      left->erase(left->begin());
    }
    return Status::Ok();
  };
}

const char kOk[] = "@@ *\nHTTP/1.1 200 OK\nContent-Length: 2\n\nok\n";

TEST(HttpClient, get_sends_only_the_always_sent_headers) {
  auto server = serve(kOk);
  Result r = fetch(base(*server) + "/a/b?x=1#frag");
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_EQ(r.response.status, 200);
  EXPECT_EQ(r.body, "ok");
  // Comparing the whole text also fixes the header order and catches any extra header. The query
  // stays in the request line, while "#frag" is not sent.
  EXPECT_EQ(server->last_request(),
            "GET /a/b?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                "\r\nUser-Agent: agent/1\r\nConnection: close, TE\r\n"
                "TE: trailers\r\n\r\n");
}

TEST(HttpClient, user_info_becomes_basic_authorization_and_leaves_the_host) {
  auto server = serve(kOk);
  std::string url = base(*server);
  url.insert(7, "al%20i:s3:cr@");
  Result r = fetch(url + "/");
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  std::string req = server->last_request();
  EXPECT_NE(req.find("\r\nHost: 127.0.0.1:" + std::to_string(server->port()) + "\r\n"),
            std::string::npos);
  EXPECT_NE(req.find("\r\nAuthorization: Basic YWwgaTpzMzpjcg==\r\n"), std::string::npos) << req;
}

TEST(HttpClient, request_headers_replace_always_sent_ones_in_any_case_and_empty_values_go_out) {
  auto server = serve(kOk);
  HttpRequest req;
  req.url = base(*server) + "/";
  req.user_agent = "agent/1";
  // The empty value replaces the User-Agent in its usual position, under the caller's spelling,
  // and goes out as "user-agent:" with no space after it. Of the two X-One entries the later one
  // wins, name and value, leaving "x-one: 2".
  req.headers = {{"user-agent", ""}, {"X-One", "1"}, {"x-one", "2"}, {"Accept", "text/plain"}};
  ASSERT_TRUE(fetch(req).status.ok());
  EXPECT_EQ(server->last_request(),
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                "\r\nuser-agent:\r\nConnection: close, TE\r\n"
                "TE: trailers\r\nx-one: 2\r\nAccept: text/plain\r\n\r\n");
}

TEST(HttpClient, body_with_length_goes_unchanged_without_expect) {
  auto server = serve(kOk);
  // 2 * 1024 * 1024 is the 2097152 expected in the Content-Length header below. The uneven split
  // into 1000 bytes and the rest shows that piece boundaries leave no trace in the body.
  std::string big(2 * 1024 * 1024, 'b');
  HttpRequest req;
  req.url = base(*server) + "/up";
  req.method = "PUT";
  req.headers = {{"Content-Length", std::to_string(big.size())}};
  req.source = pieces({big.substr(0, 1000), big.substr(1000)});
  ASSERT_TRUE(fetch(req).status.ok());
  std::string raw = server->last_request();
  // The 4 keeps the blank line in the head, so head.size() is also the offset at which the body
  // starts.
  std::string head = raw.substr(0, raw.find("\r\n\r\n") + 4);
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "PUT /up HTTP/1.1");
  EXPECT_EQ(raw.find("Expect"), std::string::npos);
  EXPECT_EQ(raw.find("Content-Type"), std::string::npos);
  EXPECT_NE(head.find("\r\nContent-Length: 2097152\r\n"), std::string::npos);
  EXPECT_EQ(raw.substr(head.size()), big);
}

TEST(HttpClient, body_without_length_goes_chunked) {
  auto server = serve(kOk);
  HttpRequest req;
  req.url = base(*server) + "/";
  req.method = "POST";
  // The empty piece in the middle must not become a chunk of its own, since a chunk of size 0 ends
  // a chunked body and "defgh" would be lost.
  req.source = pieces({"abc", "", "defgh"});
  ASSERT_TRUE(fetch(req).status.ok());
  std::string raw = server->last_request();
  EXPECT_NE(raw.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos) << raw;
  std::string body = raw.substr(raw.find("\r\n\r\n") + 4);
  // Chunk boundaries need not follow the pieces: 3 and 5 bytes may go separately or merged into
  // one chunk of 8.
  EXPECT_TRUE(body == "3\r\nabc\r\n5\r\ndefgh\r\n0\r\n\r\n" || body == "8\r\nabcdefgh\r\n0\r\n\r\n")
      << body;
}

// Covers the ways a body's end is found: by length, by chunks, by the connection closing, or by
// the method or status ruling a body out. In the chunked case sizes 3 and 2 give "abcde", and the
// extension after the semicolon is ignored.
TEST(HttpClient, reads_responses_of_every_framing) {
  struct Case {
    const char* name;
    const char* reply;
    const char* method;
    int status;
    const char* body;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      {"interim 100 skipped",
       "HTTP/1.1 100 Continue\n\nHTTP/1.1 201 Created\nContent-Length: 1\n\nx",
       "GET",
       201,
       "x",
       {{"content-length", "1"}}},
      {"names folded, repeats joined",
       "HTTP/1.1 200 OK\nX-A: 1\nx-a:  2 \nSet-Cookie: a=1\nSET-COOKIE: b=2\nContent-Length: 0\n\n",
       "GET",
       200,
       "",
       {{"x-a", "1, 2"}, {"set-cookie", "a=1, b=2"}, {"content-length", "0"}}},
      {"continuation unfolded",
       "HTTP/1.1 200 OK\nX-Long: one\n two\nContent-Length: 0\n\n",
       "GET",
       200,
       "",
       {{"x-long", "one two"}, {"content-length", "0"}}},
      {"chunked",
       "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n2;ext=1\nde\n0\n\n",
       "GET",
       200,
       "abcde",
       {{"transfer-encoding", "chunked"}}},
      {"until close",
       "HTTP/1.1 200 OK\nX: y\n\nto the end",
       "GET",
       200,
       "to the end",
       {{"x", "y"}}},
      {"head has no body",
       "HTTP/1.1 200 OK\nContent-Length: 10\n\n",
       "HEAD",
       200,
       "",
       {{"content-length", "10"}}},
      {"204 has no body", "HTTP/1.1 204 No Content\n\n", "GET", 204, "", {}},
      {"304 has no body",
       "HTTP/1.1 304 Not Modified\nContent-Length: 5\n\n",
       "GET",
       304,
       "",
       {{"content-length", "5"}}},
  };
  // A new server per case lets each script answer any path with its single reply.
  for (const Case& c : cases) {
    auto server = serve(std::string("@@ *\n") + c.reply + "\n");
    HttpRequest req;
    req.url = base(*server) + "/";
    req.method = c.method;
    Result r = fetch(req);
    ASSERT_TRUE(r.status.ok()) << c.name << ": " << r.status.message();
    EXPECT_EQ(r.response.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    // Both maps must be equal, so an unexpected header fails the case as surely as a missing one.
    // The order in which the table lists them does not matter.
    std::map<std::string, std::string> expected(c.headers.begin(), c.headers.end());
    EXPECT_EQ(r.response.headers, expected) << c.name;
  }
}

TEST(HttpClient, status_line_is_reported_and_a_reply_without_one_refused) {
  // "Gone Away" is not the usual reason for 404, so it shows that the line is passed on as
  // received and not rebuilt from the code.
  auto server = serve("@@ /a\nHTTP/1.1 404 Gone Away\nContent-Length: 0\n\n@@ /b\nraw\n");
  Result a = fetch(base(*server) + "/a");
  EXPECT_EQ(a.response.status_line.value_or("-"), "HTTP/1.1 404 Gone Away");
  Result b = fetch(base(*server) + "/b");
  EXPECT_EQ(b.status.message(), "invalid status line");
  // The text without a status line must not reach the sink as if it were a body.
  EXPECT_EQ(b.body, "");
}

TEST(HttpClient, malformed_replies_fail_without_a_crash) {
  // An empty message_part is found in any message, so those cases require only that the exchange
  // fails. In "close inside chunks" the size 10 is hexadecimal: 16 bytes are announced and 3
  // follow.
  struct Case {
    const char* name;
    const char* reply;
    const char* message_part;
  } cases[] = {
      {"bad chunk size", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\nzz\nabc\n0\n\n", "chunk"},
      {"header without colon", "HTTP/1.1 200 OK\nNoColonHere\nContent-Length: 0\n\n",
       "Header without colon"},
      {"early close", "HTTP/1.1 200 OK\nContent-Length: 100\n\nshort", "closed"},
      {"close inside chunks", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n10\nabc", ""},
      {"empty reply", "", ""},
  };
  for (const Case& c : cases) {
    auto server = serve(std::string("@@ *\n") + c.reply + "\n");
    Result r = fetch(base(*server) + "/");
    EXPECT_FALSE(r.status.ok()) << c.name;
    EXPECT_NE(r.status.message().find(c.message_part), std::string::npos)
        << c.name << ": " << r.status.message();
  }
}

// Builds routes /r1 to /r<length>, each redirecting to the next, and a last one that answers 200.
// Odd steps give an absolute path and even steps a relative name, so both forms get resolved. The
// fixed Content-Length of 3 fits bodies such as "r1!", which limits length to 9: "r10!" would need
// 4.
std::string redirect_chain(int length, const char* code) {
  std::string script;
  for (int i = 1; i <= length; ++i)
    script += "@@ /r" + std::to_string(i) + "\nHTTP/1.1 " + code +
              " Moved\nLocation: " + (i % 2 ? "/r" : "r") + std::to_string(i + 1) +
              "\nContent-Length: 3\n\nr" + std::to_string(i) + "!\n";
  script +=
      "@@ /r" + std::to_string(length + 1) + "\nHTTP/1.1 200 OK\nContent-Length: 5\n\nfinal\n";
  return script;
}

TEST(HttpClient, follows_up_to_five_redirects_and_returns_the_sixth) {
  for (const char* code : {"301", "302", "303", "307"}) {
    // Five redirects plus the final answer make the six requests counted below.
    auto server = serve(redirect_chain(5, code));
    Result r = fetch(base(*server) + "/r1");
    ASSERT_TRUE(r.status.ok()) << r.status.message();
    EXPECT_EQ(r.response.status, 200) << code;
    EXPECT_EQ(r.body, "final") << code;
    EXPECT_EQ(r.response.redirects, 5);
    // The final 200 reply has no Location of its own. The value comes from the last redirect
    // followed, "/r6", already resolved to a full URL.
    EXPECT_EQ(r.response.headers["location"], base(*server) + "/r6") << code;
    EXPECT_EQ(server->requests().size(), 6u);
  }
  // One redirect more than kMaxRedirects. The sixth is returned as an ordinary response, not an
  // error, and its Location stays the unresolved "r7" because it was not followed.
  auto server = serve(redirect_chain(6, "302"));
  Result r = fetch(base(*server) + "/r1");
  EXPECT_EQ(r.response.status, 302);
  EXPECT_EQ(r.body, "r6!");  // only the returned redirect's body reaches the sink
  EXPECT_EQ(r.response.headers["location"], "r7");
  EXPECT_EQ(server->requests().size(), 6u);
}

// Each fetch() sends a copy of req, so the changes made between calls add up. They are ordered so
// that each call has a new reason not to follow the redirect.
TEST(HttpClient, redirects_keep_headers_and_are_not_followed_with_a_body_or_when_off) {
  auto server = serve(redirect_chain(1, "302"));
  HttpRequest req;
  req.url = base(*server) + "/r1";
  req.headers = {{"X-Keep", "yes"}};
  Result r = fetch(req);
  EXPECT_EQ(r.response.status, 200);
  EXPECT_NE(server->last_request().find("GET /r2 HTTP/1.1\r\n"), std::string::npos);
  EXPECT_NE(server->last_request().find("\r\nX-Keep: yes\r\n"), std::string::npos);

  req.redirect = false;
  EXPECT_EQ(fetch(req).response.status, 302);
  // Turned on again so that the method alone stops the redirect in the next call.
  req.redirect = true;
  req.method = "DELETE";
  EXPECT_EQ(fetch(req).response.status, 302);
  req.method = "POST";
  req.source = pieces({"x"});
  r = fetch(req);
  EXPECT_EQ(r.response.status, 302);
  EXPECT_EQ(r.body, "r1!");
}

TEST(HttpClient, redirects_go_only_to_http_and_https) {
  struct Case {
    const char* base;
    const char* location;
    bool followed;
  } cases[] = {
      {"http://h/a", "/b", true},
      {"http://h/a", "//other:81/b", true},
      {"http://h/a", "https://h/b", true},
      {"http://h/a", "HTTP://h/b", true},
      {"https://h/a", "b", true},
      {"http://h/a", "ftp://h:21/x", false},
      {"http://h/a", "gopher://h:70/", false},
      {"http://h/a", "file:///etc/passwd", false},
      {"http://h/a", "javascript:alert(1)", false},
      {"http://h/a", "mailto:a@h", false},
      {"ftp://h/a", "/b", false},
  };
  // The request keeps its defaults (GET, no body, redirects on) and none have been followed yet,
  // so the URLs alone decide. The last case shows that the resolved URL counts: "/b" against an
  // ftp base is still ftp.
  for (const Case& c : cases) {
    HttpRequest req;
    HttpResponse resp;
    resp.status = 302;
    resp.headers["location"] = c.location;
    EXPECT_EQ(should_redirect(req, c.base, resp, 0), c.followed) << c.base << " -> " << c.location;
  }
}

TEST(HttpClient, blank_location_is_not_followed) {
  // The Location value is only spaces. Resolved as an empty reference it would name the same URL
  // again, so the request count below has to stay at 1.
  auto server = serve("@@ *\nHTTP/1.1 302 Found\nLocation:  \nContent-Length: 0\n\n");
  Result r = fetch(base(*server) + "/");
  EXPECT_EQ(r.response.status, 302);
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST(HttpClient, proxy_gets_the_full_url_in_the_request_line) {
  auto proxy = serve(kOk);
  HttpRequest req;
  // Names under .invalid never resolve, so the exchange can succeed only if the client leaves the
  // host name to the proxy.
  req.url = "http://origin.invalid:81/p?q=1";
  req.proxy = base(*proxy);
  Result r = fetch(req);
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  std::string raw = proxy->last_request();
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET http://origin.invalid:81/p?q=1 HTTP/1.1");
  EXPECT_NE(raw.find("\r\nHost: origin.invalid:81\r\n"), std::string::npos);
  EXPECT_EQ(raw.find("Proxy-Connection"), std::string::npos) << raw;
}

TEST(HttpClient, proxy_without_port_is_reached_on_3128) {
  std::vector<Route> routes;
  ASSERT_TRUE(testing::parse_reply_script(kOk, &routes).ok());
  LoopbackTestServer proxy(routes);
  // This test needs one fixed port, which another process may hold, so that case skips the test
  // instead of failing it.
  if (!proxy.start(HttpClient::kDefaultProxyPort).ok()) GTEST_SKIP() << "port 3128 in use";
  HttpRequest req;
  req.url = "http://origin.invalid/x";
  req.proxy = "http://127.0.0.1";
  Result r = fetch(req);
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_EQ(r.body, "ok");
  EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(HttpClient, a_silent_server_times_out) {
  // The second route sends headers and part of a body before going quiet, so the timeout has to
  // apply after a response has begun as well as before.
  auto server = serve("@@ /stall stall\n@@ /hold hold\nHTTP/1.1 200 OK\n\npartial\n");
  for (const char* path : {"/stall", "/hold"}) {
    HttpRequest req;
    req.url = base(*server) + path;
    req.timeout_seconds = 0.3;
    auto start = std::chrono::steady_clock::now();
    Result r = fetch(req);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status.message(), "timeout") << path;
    // The bound is loose enough for a slow machine, yet far below the default of 60 seconds, so
    // ignoring timeout_seconds would fail here.
    EXPECT_LT(took, 5.0) << path;
  }
}

TEST(HttpClient, refused_connection_and_bad_urls_fail_with_messages) {
  int port;
  {
    // Leaving this block destroys the server, so the port was valid a moment ago but nothing
    // listens on it now.
    auto server = serve(kOk);
    port = server->port();
  }
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(port) + "/").status.message(),
            "connection refused");
  EXPECT_EQ(fetch("http:///x").status.message(), "invalid host ''");
  EXPECT_EQ(fetch("nothing").status.message(), "invalid host ''");
}

TEST(HttpClient, line_breaks_in_headers_or_url_are_refused_before_sending) {
  auto server = serve(kOk);
  struct Case {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string method;
    const char* message;
  } cases[] = {
      {base(*server) + "/",
       {{"Cookie", "a=1\r\nX-Evil: 1"}},
       "",
       "invalid value of header 'Cookie': it holds a line break"},
      {base(*server) + "/",
       {{"Referer", "x\ny"}},
       "",
       "invalid value of header 'Referer': it holds a line break"},
      {base(*server) + "/", {{"Bad\r\nName", "v"}}, "", "invalid header name 'Bad\r\nName'"},
      {base(*server) + "/a\r\nX: y", {}, "", "invalid URL: it holds a line break"},
      {base(*server) + "/", {}, "GET / HTTP/1.0\r\n", "invalid method 'GET / HTTP/1.0\r\n'"},
  };
  // The messages repeat the refused name or method with its line break unescaped, so code that
  // logs them gets more than one line.
  for (const Case& c : cases) {
    HttpRequest req;
    req.url = c.url;
    req.headers = c.headers;
    req.method = c.method;
    EXPECT_EQ(fetch(req).status.message(), c.message);
  }
  // Checked once after all the cases: a refusal that came after sending would leave a request
  // here.
  EXPECT_TRUE(server->requests().empty());
}

TEST(HttpClient, https_is_sent_over_tls_never_as_plain_text) {
  // This server speaks no TLS, so the handshake cannot finish. What matters is the first bytes the
  // client sends it.
  auto server = serve(kOk);
  HttpRequest req;
  req.url = "https://127.0.0.1:" + std::to_string(server->port()) + "/secret";
  req.timeout_seconds = 1;
  Result r = fetch(req);
  EXPECT_FALSE(r.status.ok());
  // Waits for the record because the client may give up before the server has stored what it read.
  // The two ASSERTs that follow guard the indexing.
  auto requests = server->wait_for_requests(1);
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_GE(requests[0].size(), 3u);
  EXPECT_EQ(requests[0][0], '\x16');  // a TLS handshake record
  EXPECT_EQ(requests[0][1], '\x03');
  EXPECT_EQ(requests[0].find("secret"), std::string::npos);
}

TEST(HttpClient, sink_and_source_failures_end_the_exchange) {
  auto server = serve("@@ *\nHTTP/1.1 200 OK\nContent-Length: 4\n\nbody\n");
  HttpRequest req;
  req.url = base(*server) + "/";
  // Calls perform() directly, since fetch() would replace this failing sink.
  req.sink = [](std::string_view) { return Status::IoError("disk full"); };
  HttpResponse resp;
  EXPECT_EQ(HttpClient::perform(req, &resp).message(), "disk full");
  req.sink = nullptr;
  req.source = [](std::string*, bool*) { return Status::IoError("source broke"); };
  req.headers = {{"Content-Length", "4"}};
  EXPECT_EQ(HttpClient::perform(req, &resp).message(), "source broke");
  // The failing source is still set, so getting the Content-Length message shows that the header
  // is checked before the source is asked for data.
  req.headers = {{"Content-Length", "four"}};
  EXPECT_EQ(HttpClient::perform(req, &resp).message(), "invalid Content-Length 'four'");
}

TEST(HttpClient, a_sink_may_run_an_exchange_of_its_own) {
  auto server =
      serve("@@ /outer\nHTTP/1.1 200 OK\nContent-Length: 5\n\nouter\n" + std::string(kOk));
  std::string inner;
  HttpRequest req;
  req.url = base(*server) + "/outer";
  Result r;
  req.sink = [&](std::string_view chunk) {
    r.body.append(chunk);
    // The sink may be called several times for one body, so the inner exchange runs only while its
    // result is still empty. It uses the same server while the outer connection is in progress.
    if (inner.empty()) inner = fetch(base(*server) + "/inner").body;
    return Status::Ok();
  };
  ASSERT_TRUE(HttpClient::perform(req, &r.response).ok());
  EXPECT_EQ(r.body, "outer");
  EXPECT_EQ(inner, "ok");
}

}  // namespace
}  // namespace korvane::http
