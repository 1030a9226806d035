#include "host/http_facility.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "engines/http/testing/loopback_test_server.hpp"

namespace korvane::host {
namespace {

using http::testing::LoopbackTestServer;

// The tests' /r and /up have no entry of their own and get the * reply. The /stall entry has
// neither a length nor a body, which leaves the client waiting.
constexpr char kReplies[] =
    "@@ *\n"
    "HTTP/1.1 200 OK\n"
    "Content-Length: 2\n"
    "\n"
    "ok\n"
    "@@ /missing\n"
    "HTTP/1.1 404 Not Found\n"
    "Content-Length: 9\n"
    "\n"
    "not found\n"
    "@@ /moved\n"
    "HTTP/1.1 302 Found\n"
    "Location: /elsewhere\n"
    "Content-Length: 0\n"
    "\n"
    "\n"
    "@@ /stall stall\n"
    "HTTP/1.1 200 OK\n"
    "\n";

class FacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<http::testing::Route> routes;
    ASSERT_TRUE(http::testing::parse_reply_script(kReplies, &routes).ok());
    server_ = std::make_unique<LoopbackTestServer>(std::move(routes));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(server_->start().ok());
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  // The raw request minus the client's own header lines, which are not the facility's.
  std::string head_and_body() const {
    std::string raw = server_->last_request();
    std::string out;
    size_t pos = 0;
    while (pos < raw.size()) {
      size_t eol = raw.find("\r\n", pos);
      // A line end right at pos is the blank line after the headers. From there the rest is copied
      // raw, so expected texts have \n after each header line but \r\n before the body.
      if (eol == std::string::npos || eol == pos) {
        out += raw.substr(pos);
        break;
      }
      std::string line = raw.substr(pos, eol - pos);
      if (line.rfind("Host:", 0) != 0 && line.rfind("User-Agent:", 0) != 0 &&
          line.rfind("Connection:", 0) != 0 && line.rfind("TE:", 0) != 0)
        out += line + "\n";
      pos = eol + 2;
    }
    return out;
  }
  std::unique_ptr<LoopbackTestServer> server_;
};

TEST_F(FacilityTest, methods_send_headers_in_order_and_bodies_with_their_length) {
  // The POST text is 7 bytes long, hence its Content-Length. PUT announces 0 even when empty,
  // while GET and DELETE send no length.
  struct Case {
    const char* method;
    std::string body;
    std::string expected;
  } cases[] = {
      {"GET", "", "GET /r HTTP/1.1\nX-A: 1\nX-B: two\n\r\n"},
      {"DELETE", "", "DELETE /r HTTP/1.1\nX-A: 1\nX-B: two\n\r\n"},
      {"POST", "{\"k\":1}", "POST /r HTTP/1.1\nX-A: 1\nX-B: two\nContent-Length: 7\n\r\n{\"k\":1}"},
      {"PUT", "", "PUT /r HTTP/1.1\nX-A: 1\nX-B: two\nContent-Length: 0\n\r\n"},
  };
  for (const Case& c : cases) {
    FacilityRequest req;
    req.method = c.method;
    req.url = url("/r");
    req.headers = {{"X-A", "1"}, {"X-B", "two"}};
    req.body = c.body;
    FacilityReply reply = perform_facility_request(req);
    EXPECT_EQ(reply.code, 200) << c.method;
    EXPECT_EQ(reply.body, "ok") << c.method;
    EXPECT_EQ(head_and_body(), c.expected) << c.method;
  }
}

TEST_F(FacilityTest, a_file_body_is_the_file_bytes) {
  std::string path = ::testing::TempDir() + "/facility_body." + std::to_string(::getpid()) + ".bin";
  // The explicit length is needed because the text starts with a NUL, where a plain C string would
  // end. The 10 bytes include the literal's own closing NUL.
  std::string bytes("\0\1\2\377 file", 10);
  // Makes 200010 bytes, more than three reads of 64 KiB, so the body has to be joined from several
  // chunks.
  bytes += std::string(200000, 'z');
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  FacilityRequest req;
  req.method = "POST";
  req.url = url("/up");
  req.body_file = path;
  FacilityReply reply = perform_facility_request(req);
  EXPECT_EQ(reply.code, 200);
  std::string raw = server_->last_request();
  EXPECT_NE(raw.find("Content-Length: " + std::to_string(bytes.size()) + "\r\n"), std::string::npos);
  // The 4 skips the \r\n\r\n that ends the headers.
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), bytes);

  req.body_file = path + ".none";
  // The server still holds the upload above, so the count is compared with this value and not with
  // zero.
  size_t before = server_->requests().size();
  reply = perform_facility_request(req);
  EXPECT_EQ(reply.code, -1);
  EXPECT_NE(reply.body.find("cannot read " + req.body_file), std::string::npos) << reply.body;
  EXPECT_EQ(server_->requests().size(), before) << "nothing is sent";
}

TEST_F(FacilityTest, statuses_pass_through_and_redirects_are_not_followed) {
  FacilityRequest req;
  req.url = url("/missing");
  FacilityReply reply = perform_facility_request(req);
  EXPECT_EQ(reply.code, 404);
  EXPECT_EQ(reply.body, "not found");
  req.url = url("/moved");
  // The target /elsewhere would get the * reply, so a followed redirect would show 200 here.
  EXPECT_EQ(perform_facility_request(req).code, 302);
}

TEST_F(FacilityTest, a_silent_peer_ends_in_a_timeout) {
  FacilityRequest req;
  req.url = url("/stall");
  req.timeout_seconds = 0.3;
  auto start = std::chrono::steady_clock::now();
  FacilityReply reply = perform_facility_request(req);
  EXPECT_EQ(reply.code, -1);
  EXPECT_EQ(reply.body, "timeout");
  // Well under the default of 60 seconds, so passing shows that the request's own 0.3 seconds took
  // effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Messages are matched as substrings, so a case may give just the start of one. The ftp case names
// a loopback host to show that the scheme is judged first, and the last two messages come from
// parse_url.
TEST(FacilityRefusals, refused_addresses_fail_before_anything_is_sent) {
  struct Case {
    const char* url;
    const char* message;
  } cases[] = {
      {"http://example.org/x", "cleartext HTTP to example.org not permitted: use https"},
      {"http://10.0.0.1:80/x", "cleartext HTTP to 10.0.0.1 not permitted"},
      {"ftp://127.0.0.1/x", "unsupported scheme 'ftp'"},
      {"http://127.0.0.1:99999/x", "invalid port '99999'"},
      {"http:///x", "invalid host"},
  };
  for (const Case& c : cases) {
    FacilityRequest req;
    req.url = c.url;
    FacilityReply reply = perform_facility_request(req);
    EXPECT_EQ(reply.code, -1) << c.url;
    EXPECT_NE(reply.body.find(c.message), std::string::npos) << c.url << ": " << reply.body;
  }
}

}  // namespace
}  // namespace korvane::host
