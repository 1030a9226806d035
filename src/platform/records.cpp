/*
 * Gives all callers one Records object, built on first use.
 */
#include "platform/records.hpp"

namespace korvane::platform {

Records& records() {
  static Records r;
  return r;
}

}  // namespace korvane::platform
