// The floor under http.get: bare libcurl with every option at its default, one connection per
// request, no Lua. usage: bench_http_libcurl_floor URL [COUNT]
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

size_t drop(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_http_libcurl_floor URL [COUNT]\n");
    return 2;
  }
  int count = argc > 2 ? std::atoi(argv[2]) : 2000;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      curl_easy_reset(easy);
      curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &drop);
      curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
      if (curl_easy_perform(easy) != CURLE_OK) return 1;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (count / s > best) best = count / s;
  }
  std::printf("floor: bare libcurl (defaults, a connection per request) %.0f requests/s\n", best);
  curl_easy_cleanup(easy);
  return 0;
}
