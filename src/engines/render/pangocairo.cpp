#include "engines/render/pangocairo.hpp"

#include "engines/loader/shared_library.hpp"

namespace korvane::render {
namespace {

// pango's cairo binding: cairo, pango and gobject are among the libraries it links, where
// its handle finds their functions too.
constexpr char kSoname[] = "libpangocairo-1.0.so.0";

Status resolve(PangoCairo* t) {
  void* handle = nullptr;
  Status st = loader::open_library(kSoname, &handle);
#define KORVANE_PANGOCAIRO_RESOLVE(f)                  \
  if (st.ok()) {                                       \
    void* p = nullptr;                                 \
    st = loader::find_symbol(handle, kSoname, #f, &p); \
    t->f = reinterpret_cast<decltype(&::f)>(p);        \
  }
  KORVANE_PANGOCAIRO_FUNCTIONS(KORVANE_PANGOCAIRO_RESOLVE)
#undef KORVANE_PANGOCAIRO_RESOLVE
  return st;
}

const PangoCairo* load() {
  static PangoCairo table;
  if (Status st = resolve(&table); !st.ok()) loader::exit_unavailable("text layout and drawing", st);
  return &table;
}

}  // namespace

const PangoCairo& pangocairo() {
  static const PangoCairo* const table = load();
  return *table;
}

}  // namespace korvane::render
