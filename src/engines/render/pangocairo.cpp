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

}  // namespace

const PangoCairo& pangocairo() { return loader::table_or_exit<PangoCairo, resolve>("text layout and drawing"); }

}  // namespace korvane::render
