// The client against hostile servers: each case is a server behaviour written as raw bytes, and
// the outcome the caller must see (a status and body, or an error), within a time bound. The
// table of outcomes and times is printed for the record.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engines/http/http_client.hpp"
#include "engines/http/testing/raw_test_server.hpp"

namespace korvane::http {
namespace {

using testing::RawTestServer;
using Peer = RawTestServer::Peer;

// One server behaviour and its expected result. serve runs once per connection, so a client that
// follows redirects gets the same reply each time. The outcome must equal the whole body on
// success, but need only occur in the message on failure.
struct Case {
  std::string behaviour;
  std::function<void(Peer&)> serve;
  int status;           // expected status, or 0 when the exchange must fail
  std::string outcome;  // the body, or a part of the error message
  double timeout = 2;
  int connections = 1;  // connections the client must make
};

// Ends after the status line without the blank line, so a case can add headers and must end them
// itself.
const std::string kHead = "HTTP/1.1 200 OK\r\n";

std::vector<Case> cases() {
  std::vector<Case> c;
  // The text is captured by value because the handler runs long after this call has returned.
  // Replies without a length, such as the HTTP/1.0 one, rely on the connection closing once the
  // handler is done.
  auto says = [](std::string text) { return [text](Peer& p) { p.send(text); }; };
  c.push_back({"garbage status line", says("FOO BAR BAZ\r\n\r\nbody"), 0, "invalid status line"});
  // The length is given because the bytes include zeros: built from the pointer alone, the string
  // would stop after the first three.
  c.push_back({"binary noise", says(std::string("\x16\x03\x01\x00\xff\x00\x01garbage", 14)), 0,
               "invalid status line"});
  c.push_back({"HTTP/0.9 reply (body only)", says("just a body\n"), 0, "invalid status line"});
  c.push_back({"HTTP/2 status line", says("HTTP/2 200\r\nContent-Length: 2\r\n\r\nok"), 0,
               "invalid status line"});
  c.push_back({"status code not 3 digits", says("HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n"),
               0, "invalid status line"});
  c.push_back({"status word not a number", says("HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n"), 0,
               "invalid status line"});
  c.push_back({"HTTP/1.0 reply to the close", says("HTTP/1.0 200 OK\r\n\r\nold"), 200, "old"});
  c.push_back({"empty reply", says(""), 0, "Empty reply"});
  // Six pauses of 150 ms add up to 0.9 s, more than the 0.5 s timeout, yet the exchange must
  // succeed: the limit applies to each wait, not to the sum.
  c.push_back({"slow headers, each line within TIMEOUT",
               [](Peer& p) {
                 p.send(kHead);
                 for (int i = 0; i < 6 && p.pause(150); ++i) p.send("X-Slow: " + std::to_string(i) + "\r\n");
                 p.send("Content-Length: 2\r\n\r\nok");
               },
               200, "ok", 0.5});
  c.push_back({"header line stalls past TIMEOUT",
               [](Peer& p) {
                 p.send(kHead + "X-Slow: a");
                 p.pause(1500);
               },
               0, "timeout", 0.5});
  c.push_back({"one 1 MB header line",
               [](Peer& p) {
                 p.send(kHead + "X-Big: ");
                 p.send_repeated("x", 1 << 20);
                 p.send("\r\n\r\n");
               },
               0, "too large"});
  // Each line is only 20 bytes long, so a limit on single lines would never trigger. The headers
  // have to be limited in total.
  c.push_back({"20 MB of short header lines",
               [](Peer& p) {
                 p.send(kHead);
                 p.send_repeated("X-Many: 0123456789\r\n", 20 << 20);
                 p.send("\r\n");
               },
               0, "too large"});
  // Continuation lines all extend one header, so this input adds no new names and must be stopped
  // by size.
  c.push_back({"200 MB of header continuation lines",
               [](Peer& p) {
                 p.send(kHead + "X-Fold: a\r\n");
                 p.send_repeated(" more folded text\r\n", 200 << 20);
                 p.send("\r\n");
               },
               0, "too large"});
  // Taking 3 or 7 would give different bodies, so neither is chosen. An equal pair, as two cases
  // further down, is accepted.
  c.push_back({"two different Content-Length",
               says(kHead + "Content-Length: 3\r\nContent-Length: 7\r\n\r\nabcdefg"), 0,
               "conflicting Content-Length"});
  c.push_back({"Content-Length list of two values",
               says(kHead + "Content-Length: 3, 7\r\n\r\nabcdefg"), 0,
               "conflicting Content-Length"});
  c.push_back({"the same Content-Length twice",
               says(kHead + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc"), 200, "abc"});
  c.push_back({"Content-Length not a number", says(kHead + "Content-Length: 1x\r\n\r\nabc"), 0,
               "Content-Length"});
  c.push_back({"chunked with a bad size", says(kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"),
               0, "chunk"});
  // A 64-bit size has at most 16 hexadecimal digits. A parser that wrapped round would accept some
  // smaller size here instead of failing.
  c.push_back({"chunk size overflowing 64 bits",
               says(kHead + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffffff\r\nab"), 0,
               "chunk"});
  c.push_back({"chunk longer than its data, then close",
               says(kHead + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc"), 0, "transfer closed"});
  // "XY" stands where the line end after the 3 data bytes is due, so the chunk's size and its data
  // disagree.
  c.push_back({"chunk data without its CRLF",
               says(kHead + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n"), 0, "chunk"});
  // Chunked framing wins. Counting to 100 would fail, since only 13 bytes follow the headers, and
  // would put the chunk sizes into the body.
  c.push_back({"chunked and Content-Length together",
               says(kHead + "Transfer-Encoding: chunked\r\nContent-Length: 100\r\n\r\n"
                            "3\r\nabc\r\n0\r\n\r\n"),
               200, "abc"});
  c.push_back({"small trailers", says(kHead + "Transfer-Encoding: chunked\r\n\r\n"
                                               "2\r\nok\r\n0\r\nX-Trailer: t\r\n\r\n"),
               200, "ok"});
  // The body "ok" is complete before the trailers begin, yet the exchange must fail. Data that
  // reached a sink therefore says nothing about success until perform() returns.
  c.push_back({"200 MB of trailers",
               [](Peer& p) {
                 p.send(kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-T: a\r\n");
                 p.send_repeated(" folded trailer text\r\n", 200 << 20);
                 p.send("\r\n");
               },
               0, "too large"});
  // The size line never ends, so no chunk data is ever reached. The error comes from the close,
  // not from a size limit.
  c.push_back({"endless chunk extension",
               [](Peer& p) {
                 p.send(kHead + "Transfer-Encoding: chunked\r\n\r\n2;");
                 p.send_repeated("e", 20 << 20);
               },
               0, "transfer closed"});
  c.push_back({"close inside the headers", says(kHead + "Content-Len"), 0,
               "closed inside the response headers"});
  c.push_back({"close after the status line", says(kHead), 0,
               "closed inside the response headers"});
  c.push_back({"close inside the body", says(kHead + "Content-Length: 100\r\n\r\nshort"), 0,
               "transfer closed"});
  // Each interim response is short and complete, so the limit has to count across all of them.
  c.push_back({"endless 100 Continue responses",
               [](Peer& p) { p.send_repeated("HTTP/1.1 100 Continue\r\n\r\n", 20 << 20); }, 0,
               "too large"});
  // The first request and five followed redirects make 6 connections. The sixth redirect is
  // returned, and "loop" appears once because the earlier bodies are not passed to the sink.
  c.push_back({"redirect loop to itself",
               says("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 4\r\n\r\nloop"), 302,
               "loop", 2, 6});
  // These targets are not followed, so the redirect itself is the result, and the default of one
  // connection shows that no second request was made.
  for (const char* target : {"ftp://127.0.0.1:21/x", "gopher://127.0.0.1:70/", "file:///etc/passwd",
                             "javascript:alert(1)"}) {
    std::string reply =
        std::string("HTTP/1.1 302 Found\r\nLocation: ") + target + "\r\nContent-Length: 5\r\n\r\nmoved";
    c.push_back({std::string("redirect to ") + target, says(reply), 302, "moved"});
  }
  return c;
}

TEST(HttpClientHostile, every_hostile_reply_ends_in_bounded_time_with_a_clear_outcome) {
  std::vector<std::string> names;
  std::printf("| behaviour | result | time |\n|---|---|---|\n");
  for (Case& c : cases()) {
    RawTestServer server(c.serve);
    ASSERT_TRUE(server.start());
    HttpRequest req;
    // Every case asks for /loop, so the redirect to that path leads back to the same URL.
    req.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/loop";
    req.timeout_seconds = c.timeout;
    std::string body;
    req.sink = [&body](std::string_view chunk) {
      body.append(chunk);
      return Status::Ok();
    };
    HttpResponse resp;
    auto start = std::chrono::steady_clock::now();
    Status st = HttpClient::perform(req, &resp);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string result = st.ok() ? std::to_string(resp.status) + ", body \"" + body + "\""
                                 : "error \"" + st.message() + "\"";
    std::printf("| %s | %s | %.3f s |\n", c.behaviour.c_str(), result.c_str(), took);
    // Flushed row by row, so that if a case hangs or crashes, the rows before it are still
    // printed.
    std::fflush(stdout);
    if (c.status == 0) {
      EXPECT_FALSE(st.ok()) << c.behaviour << ": " << result;
      EXPECT_NE(st.message().find(c.outcome), std::string::npos) << c.behaviour << ": " << result;
    } else {
      EXPECT_TRUE(st.ok()) << c.behaviour << ": " << result;
      EXPECT_EQ(resp.status, c.status) << c.behaviour;
      EXPECT_EQ(body, c.outcome) << c.behaviour;
    }
    // The 3 seconds on top of the timeout allow for large transfers and slow machines. With the
    // default timeout of 2 a case has 5 seconds.
    EXPECT_LT(took, c.timeout + 3) << c.behaviour;
    // Stopped before the count is read, so that the number of connections is final.
    server.stop();
    EXPECT_EQ(server.connections(), c.connections) << c.behaviour;
  }
}

}  // namespace
}  // namespace korvane::http
