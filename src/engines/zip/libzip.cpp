#include "engines/zip/libzip.hpp"

namespace korvane {
namespace {

constexpr char kSoname[] = "libzip.so.4";

Status resolve(Libzip* t) {
#define KORVANE_LIBZIP_ENTRY(f) {#f, reinterpret_cast<void**>(&t->f)},
  return loader::resolve_all(kSoname, {KORVANE_LIBZIP_FUNCTIONS(KORVANE_LIBZIP_ENTRY)});
#undef KORVANE_LIBZIP_ENTRY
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
