/*
 * Expands the header's function list into pairs of symbol name and pointer slot, so a function
 * added there is resolved here too.
 */
#include "engines/zip/libzip.hpp"

namespace korvane {
namespace {

constexpr char kSoname[] = "libzip.so.4";

Status resolve(Libzip* t) {
#define KORVANE_LIBZIP_ENTRY(f) {#f, reinterpret_cast<void**>(&t->f)},
  return loader::resolve_all(kSoname, {KORVANE_LIBZIP_FUNCTIONS(KORVANE_LIBZIP_ENTRY)});
#undef KORVANE_LIBZIP_ENTRY
}

}  // namespace

const Libzip& libzip() { return loader::table_or_exit<Libzip, resolve>("zip archives"); }

}  // namespace korvane
