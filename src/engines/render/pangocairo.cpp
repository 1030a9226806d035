#include "engines/render/pangocairo.hpp"

#include "engines/loader/shared_library.hpp"

namespace korvane::render {
namespace {

// pango's cairo binding: cairo, pango and gobject are among the libraries it links, where
// its handle finds their functions too.
constexpr char kSoname[] = "libpangocairo-1.0.so.0";

Status resolve(PangoCairo* t) {
#define KORVANE_PANGOCAIRO_ENTRY(f) {#f, reinterpret_cast<void**>(&t->f)},
  return loader::resolve_all(kSoname, {KORVANE_PANGOCAIRO_FUNCTIONS(KORVANE_PANGOCAIRO_ENTRY)});
#undef KORVANE_PANGOCAIRO_ENTRY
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
