// `korvane test-httpd --replies FILE [--record DIR] [--port-file FILE] [--lifetime SECONDS]`:
// the loopback test server as a process, for scenario tests and benchmarks. It listens on an
// ephemeral port of 127.0.0.1, prints the port, answers from the reply script and records each
// request in DIR. It ends on SIGTERM or SIGINT, or by itself after the lifetime (120 s).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/command.hpp"
#include "engines/http/testing/loopback_test_server.hpp"

namespace korvane::cli {
namespace {

const char kUsage[] =
    "test-httpd --replies FILE [--record DIR] [--port-file FILE] [--lifetime SECONDS]";

volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

int fail(const std::string& why) {
  std::fprintf(stderr, "korvane test-httpd: %s\nusage: korvane %s\n", why.c_str(), kUsage);
  return 2;
}

bool write_port_file(const std::string& path, int port) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp);
    out << port << "\n";
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

int test_httpd_main(const std::vector<std::string>& args) {
  std::string replies, record, port_file;
  double lifetime = 120;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return fail("option " + args[i] + " needs a value");
    const std::string& v = args[i + 1];
    if (args[i] == "--replies")
      replies = v;
    else if (args[i] == "--record")
      record = v;
    else if (args[i] == "--port-file")
      port_file = v;
    else if (args[i] == "--lifetime")
      lifetime = std::atof(v.c_str());
    else
      return fail("unknown option " + args[i]);
    ++i;
  }
  if (replies.empty()) return fail("no reply script given");
  std::ifstream in(replies, std::ios::binary);
  if (!in) return fail("cannot open " + replies);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<http::testing::Route> routes;
  Status st = http::testing::parse_reply_script(text.str(), &routes);
  if (!st.ok()) return fail(replies + ": " + st.message());

  http::testing::LoopbackTestServer server(std::move(routes));
  if (!record.empty()) server.set_record_dir(record);
  st = server.start();
  if (!st.ok()) return fail(st.message());
  ::signal(SIGTERM, on_signal);
  ::signal(SIGINT, on_signal);
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  if (!port_file.empty() && !write_port_file(port_file, server.port()))
    return fail("cannot write " + port_file);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(lifetime);
  while (!g_stop && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.stop();
  return 0;
}

KORVANE_COMMAND("test-httpd", test_httpd_main, nullptr);  // a tool of the test suite

}  // namespace
}  // namespace korvane::cli
