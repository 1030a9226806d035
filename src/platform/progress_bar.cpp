// android.widget.ProgressBar: progress, maximum and the indeterminate drawable. A new bar
// is indeterminate, as the platform's default style makes it, with a drawable of its own.
#include <algorithm>

#include "bridge/declare.hpp"
#include "platform/drawable.hpp"
#include "platform/view.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;

// Moves between two modes: while indeterminate is true the stored progress is neither shown nor
// changed, so a caller turns the mode off before setting a value.
class ProgressBar : public View {
 public:
  static constexpr const char* kJavaName = "android.widget.ProgressBar";
  explicit ProgressBar(Ref context) : View(std::move(context)), indeterminate_drawable(bridge::make<GradientDrawable>()) {}
  Ref indeterminate_drawable;
  int32_t progress = 0, max = 100;
  bool indeterminate = true;
};

const Declare<ProgressBar> kProgressBar("android.widget.ProgressBar", [](auto& c) {
  c.extends("android.view.View");
  view_constructors<ProgressBar>(c);
  c.method("getIndeterminateDrawable", [](ProgressBar& p) { return bridge::Java<"android.graphics.drawable.Drawable">{p.indeterminate_drawable}; });
  c.method("setIndeterminateDrawable", [](ProgressBar& p, bridge::Java<"android.graphics.drawable.Drawable"> d) {
    p.indeterminate_drawable = d.value;
  });
  c.method("isIndeterminate", [](ProgressBar& p) { return p.indeterminate; });
  c.method("setIndeterminate", [](ProgressBar& p, bool on) { p.indeterminate = on; });
  // The stored value is kept while the mode is on, so a bar at 40 reads 0 when made indeterminate
  // and 40 again afterwards.
  c.method("getProgress", [](ProgressBar& p) { return p.indeterminate ? 0 : p.progress; });
  c.method("setProgress", [](ProgressBar& p, int32_t v) {
    // With max 100, a call with 130 stores 100 and one with -5 stores 0.
    if (!p.indeterminate) p.progress = std::clamp(v, 0, p.max);
  });
  c.method("getMax", [](ProgressBar& p) { return p.max; });
  c.method("setMax", [](ProgressBar& p, int32_t m) {
    // A negative maximum becomes 0, which keeps the range given to std::clamp in setProgress
    // valid.
    p.max = std::max(m, 0);
    // Lowering the maximum from 100 to 50 pulls a progress of 80 down to 50.
    p.progress = std::min(p.progress, p.max);
  });
});

}  // namespace
}  // namespace korvane::platform
