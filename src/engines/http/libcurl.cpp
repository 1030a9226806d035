#include "engines/http/libcurl.hpp"

// The forwarders are defined with the header's own declarations, made hidden: the program
// does not export them, so libcurl's calls of its own functions never reach them. The type
// checking macros would rename the variadic functions defined here.
#define CURL_DISABLE_TYPECHECK
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

#include <cstdarg>

#include "engines/loader/shared_library.hpp"

namespace korvane::http {
namespace {

constexpr char kSoname[] = "libcurl.so.4";

// Every libcurl function the client calls.
#define KORVANE_CURL_FUNCTIONS(X)                                                          \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset)            \
  X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_slist_append)      \
  X(curl_slist_free_all) X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle) \
  X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_info_read)

struct Api {
#define KORVANE_CURL_POINTER(f) decltype(&::f) f = nullptr;
  KORVANE_CURL_FUNCTIONS(KORVANE_CURL_POINTER)
#undef KORVANE_CURL_POINTER
  Status status;
};

Status resolve(Api* t) {
#define KORVANE_CURL_ENTRY(f) {#f, reinterpret_cast<void**>(&t->f)},
  return loader::resolve_all(kSoname, {KORVANE_CURL_FUNCTIONS(KORVANE_CURL_ENTRY)});
#undef KORVANE_CURL_ENTRY
}

// The library's functions once it is loaded; all null when it cannot be.
const Api& api() {
  static const Api loaded = [] {
    Api a;
    a.status = resolve(&a);
    return a.status.ok() ? a : Api{.status = a.status};
  }();
  return loaded;
}

}  // namespace

const Status& load_libcurl() { return api().status; }

}  // namespace korvane::http

using korvane::http::api;

// Each forwarder answers as libcurl does for a failure when the library is missing; the
// client checks load_libcurl() before its first call, so these answers are a last guard.
extern "C" {

CURLcode curl_global_init(long flags) {
  return api().curl_global_init ? api().curl_global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) { return api().curl_easy_init ? api().curl_easy_init() : nullptr; }

void curl_easy_cleanup(CURL* e) {
  if (api().curl_easy_cleanup) api().curl_easy_cleanup(e);
}

void curl_easy_reset(CURL* e) {
  if (api().curl_easy_reset) api().curl_easy_reset(e);
}

// The value's type follows from the option's number, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* e, CURLoption option, ...) {
  auto f = api().curl_easy_setopt;
  if (!f) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = f(e, option, va_arg(ap, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = f(e, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = f(e, option, va_arg(ap, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = f(e, option, va_arg(ap, curl_off_t));
  } else {
    rc = f(e, option, va_arg(ap, void*));
  }
  va_end(ap);
  return rc;
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* e, CURLINFO info, ...) {
  auto f = api().curl_easy_getinfo;
  if (!f) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode rc = f(e, info, va_arg(ap, void*));
  va_end(ap);
  return rc;
}

const char* curl_easy_strerror(CURLcode rc) {
  return api().curl_easy_strerror ? api().curl_easy_strerror(rc) : "libcurl is not loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* s) {
  return api().curl_slist_append ? api().curl_slist_append(list, s) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (api().curl_slist_free_all) api().curl_slist_free_all(list);
}

CURLM* curl_multi_init(void) {
  return api().curl_multi_init ? api().curl_multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* m) {
  return api().curl_multi_cleanup ? api().curl_multi_cleanup(m) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* m, CURL* e) {
  return api().curl_multi_add_handle ? api().curl_multi_add_handle(m, e) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* m, CURL* e) {
  return api().curl_multi_remove_handle ? api().curl_multi_remove_handle(m, e) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* m, int* running) {
  return api().curl_multi_perform ? api().curl_multi_perform(m, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* m, curl_waitfd extra[], unsigned n, int timeout_ms, int* fds) {
  return api().curl_multi_poll ? api().curl_multi_poll(m, extra, n, timeout_ms, fds)
                               : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* m, int* left) {
  return api().curl_multi_info_read ? api().curl_multi_info_read(m, left) : nullptr;
}

}  // extern "C"
