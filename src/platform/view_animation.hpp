// android.view.animation: the interpolators (shared with the property animators) and the view
// animations AlphaAnimation, TranslateAnimation, ScaleAnimation, RotateAnimation and
// AnimationSet with Transformation, computed as Android computes them frame by frame from
// getTransformation(time). Used on the UI thread.
#pragma once

#include "bridge/value.hpp"
#include "platform/view.hpp"

namespace korvane::platform {

// The interpolator's value at fraction f: a platform interpolator computed here, any other
// TimeInterpolator (a script's) asked through getInterpolation; null is Android's default,
// accelerate-decelerate.
float interpolate(const bridge::Ref& interpolator, float f);

// View.startAnimation, getAnimation, clearAnimation: a started animation runs on the host
// clock, a frame every 16 ms of the UI loop (headless.run advances it), telling its listener
// as it starts, repeats and ends. An endless one (repeat count INFINITE) gets its first frame
// only, so it never keeps a run alive.
void declare_view_animation_members(bridge::ClassDecl<View>& c);

// ViewGroup.setLayoutAnimation, getLayoutAnimation: the LayoutAnimationController kept.
class ViewGroup;
void declare_layout_animation_members(bridge::ClassDecl<ViewGroup>& c);

}  // namespace korvane::platform
