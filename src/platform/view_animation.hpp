// android.view.animation: the interpolators (shared with the property animators) and the view
// animations AlphaAnimation, TranslateAnimation, ScaleAnimation, RotateAnimation and
// AnimationSet with Transformation, computed as Android computes them frame by frame from
// getTransformation(time). Used on the UI thread.
#pragma once

#include "bridge/value.hpp"

namespace korvane::platform {

// The interpolator's value at fraction f: a platform interpolator computed here, any other
// TimeInterpolator (a script's) asked through getInterpolation; null is Android's default,
// accelerate-decelerate.
float interpolate(const bridge::Ref& interpolator, float f);

}  // namespace korvane::platform
