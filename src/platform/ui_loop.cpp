#include "platform/ui_loop.hpp"

#include "bridge/declare.hpp"
#include "bridge/invoke.hpp"

namespace korvane::platform {
namespace {

UiPoster& poster() {
  static UiPoster p;
  return p;
}

}  // namespace

void set_ui_poster(UiPoster p) { poster() = std::move(p); }

void post_to_ui(std::function<void()> fn, int64_t delay_ms) {
  if (poster()) poster()(std::move(fn), delay_ms);
  else fn();
}


}  // namespace korvane::platform
