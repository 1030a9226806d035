// Bitmap processing of `luazh` on real pixels: colour matrices, opacity, circular crops,
// loading, saving and drawing-cache reads.
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {

void define_bitmaps(lua_State*) {}

}  // namespace korvane::modules::luazh
