#include "engines/zip/libzip.hpp"

namespace korvane {
namespace {

constexpr char kSoname[] = "libzip.so.4";

Status resolve(Libzip* t) {
  void* handle = nullptr;
  Status st = loader::open_library(kSoname, &handle);
#define KORVANE_LIBZIP_RESOLVE(f)                      \
  if (st.ok()) {                                       \
    void* p = nullptr;                                 \
    st = loader::find_symbol(handle, kSoname, #f, &p); \
    t->f = reinterpret_cast<decltype(&::f)>(p);        \
  }
  KORVANE_LIBZIP_FUNCTIONS(KORVANE_LIBZIP_RESOLVE)
#undef KORVANE_LIBZIP_RESOLVE
  return st;
}

const Libzip* load() {
  static Libzip table;
  if (Status st = resolve(&table); !st.ok()) loader::exit_unavailable("zip archives", st);
  return &table;
}

}  // namespace

const Libzip& libzip() {
  static const Libzip* const table = load();
  return *table;
}

}  // namespace korvane
