// Ready-made animations of `luazh`, built and started at once on the host clock.
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {

void define_animations(lua_State*) {}

}  // namespace korvane::modules::luazh
