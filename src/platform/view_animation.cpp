/*
 * Models Android's view animations: a time goes in, an alpha and a matrix come out. The owner
 * calls initialize() with the sizes of the view and its parent, then get_transformation() for each
 * frame until it returns false. That call turns the clock into a fraction of the duration, bends
 * it through interpolate() and hands it to apply(), where a subclass writes its part of the
 * Transformation. AnimationSet replaces the timing step and merges its children's results instead.
 * Progress is kept in the Animation object itself, so one object can follow only one run at a
 * time.
 */
#include "platform/view_animation.hpp"

#include <cmath>
#include <vector>

#include "bridge/invoke.hpp"
#include "platform/java_util.hpp"
#include "platform/matrix.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;

constexpr double kPi = 3.14159265358979323846;

// The platform's interpolators, by kind, with their one parameter (factor or tension).
class Interpolator : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.animation.BaseInterpolator";
  enum class Kind { kLinear, kAccelerateDecelerate, kAccelerate, kDecelerate, kOvershoot, kAnticipate, kCycle };
  Interpolator(Kind k, float p) : kind(k), param(p) {}
  Kind kind;
  float param;
  // Maps elapsed fraction t to animated fraction. The result may leave 0 to 1 for overshoot,
  // anticipate and cycle, so callers must not assume a bounded value.
  float at(float t) const {
    switch (kind) {
      case Kind::kLinear: return t;
      case Kind::kAccelerateDecelerate: return static_cast<float>(std::cos((t + 1) * kPi) / 2.0 + 0.5);
      // The factor is half the exponent: 1 gives t squared, computed without pow, and 1.5 gives t
      // cubed, so t = 0.5 yields 0.125. Decelerate is the same curve mirrored; factor 1 at 0.5
      // yields 0.75.
      case Kind::kAccelerate: return param == 1 ? t * t : static_cast<float>(std::pow(t, 2 * param));
      case Kind::kDecelerate:
        return param == 1 ? 1 - (1 - t) * (1 - t) : static_cast<float>(1 - std::pow(1 - t, 2 * param));
      case Kind::kOvershoot: {
        // Shifting by one makes the curve land on 1 at t = 1. With tension 2, t = 0.5 gives u =
        // -0.5 and 0.25 * (-1.5 + 2) + 1 = 1.125, already past the end value.
        float u = t - 1;
        return u * u * ((param + 1) * u + param) + 1;
      }
      // Pulls back before moving on: tension 2 at t = 0.5 gives 0.25 * (1.5 - 2) = -0.125.
      case Kind::kAnticipate: return t * t * ((param + 1) * t - param);
      // param counts full sine waves. With 1, t = 0.25 gives 1 and t = 0.75 gives -1; a whole
      // number of cycles ends back at the start value.
      case Kind::kCycle: return static_cast<float>(std::sin(2 * param * kPi * t));
    }
    return t;
  }
};

}  // namespace

// A null interpolator means Android's default, the accelerate-decelerate curve: 0.25 becomes about
// 0.146 and 0.5 stays 0.5. Built-in interpolators are evaluated directly, without a call through
// the bridge.
float interpolate(const bridge::Ref& interpolator, float f) {
  if (!interpolator) return static_cast<float>(std::cos((f + 1) * kPi) / 2.0 + 0.5);
  if (auto* i = dynamic_cast<Interpolator*>(interpolator.get())) return i->at(f);
  // Other objects, such as an interpolator written in script, are asked through the bridge. A
  // result that is not a number falls back to f, which makes the animation linear.
  Value v = bridge::call(interpolator, "getInterpolation", {Value(static_cast<double>(f))});
  return v.is_number() ? static_cast<float>(v.as_real()) : f;
}

namespace {

struct InterpolatorRow {
  const char* name;
  Interpolator::Kind kind;
  // The two negative values differ: -1 leaves only the constructor without arguments, -2 leaves
  // only the one taking a float. Zero or more gives both.
  float fallback;  // the parameter of the constructor without arguments; < 0: none taken
};

constexpr InterpolatorRow kInterpolators[] = {
    {"android.view.animation.LinearInterpolator", Interpolator::Kind::kLinear, -1},
    {"android.view.animation.AccelerateDecelerateInterpolator", Interpolator::Kind::kAccelerateDecelerate, -1},
    {"android.view.animation.AccelerateInterpolator", Interpolator::Kind::kAccelerate, 1},
    {"android.view.animation.DecelerateInterpolator", Interpolator::Kind::kDecelerate, 1},
    {"android.view.animation.OvershootInterpolator", Interpolator::Kind::kOvershoot, 2},
    {"android.view.animation.AnticipateInterpolator", Interpolator::Kind::kAnticipate, 2},
    {"android.view.animation.CycleInterpolator", Interpolator::Kind::kCycle, -2},
};

const Declare<> kTimeInterpolator("android.animation.TimeInterpolator", [](auto& c) {
  c.interface_class();
  c.add_abstract("getInterpolation", {"float"}, "float");
});
const Declare<> kViewInterpolator("android.view.animation.Interpolator", [](auto& c) {
  c.interface_class();
  c.implements("android.animation.TimeInterpolator");
});
// Holds the one getInterpolation that the concrete interpolators inherit, so their own
// declarations need nothing but constructors.
const Declare<Interpolator> kBaseInterpolator("android.view.animation.BaseInterpolator", [](auto& c) {
  c.abstract_class();
  c.implements("android.view.animation.Interpolator");
  c.method("getInterpolation", [](Interpolator& i, float t) { return i.at(t); });
});

struct InterpolatorDeclarations {
  // Runs during static initialization. The table is constexpr and thus ready before this
  // constructor, whatever the order of the other static objects.
  InterpolatorDeclarations() {
    for (const InterpolatorRow& row : kInterpolators)
      bridge::ClassRegistry::declare(row.name, [row](bridge::ClassBuilder& b) {
        b.extends("android.view.animation.BaseInterpolator");
        const bridge::Class* cls = &b.target();
        auto make = [cls, row](float p) {
          auto i = std::make_shared<Interpolator>(row.kind, p);
          // All the rows share one C++ class, so each object is stamped with the Java class it was
          // created as; otherwise it could not be told apart as, say, a CycleInterpolator.
          i->set_java_class(cls);
          return Value(bridge::Ref(i));
        };
        // For a row marked -1 the parameter passed on is -1 too, which does no harm because the
        // linear and accelerate-decelerate curves never read it.
        if (row.fallback != -2) b.add_constructor({}, [make, row](const bridge::Ref&, bridge::Args&) { return make(row.fallback); });
        if (row.fallback != -1)
          b.add_constructor({"float"}, [make](const bridge::Ref&, bridge::Args& a) { return make(static_cast<float>(a[0].as_real())); });
      });
  }
} const kInterpolatorDeclarations;

// --- view animations ---

class Transformation : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.animation.Transformation";
  // Each Transformation makes its own matrix, and clear() resets that matrix in place. A script
  // holding the result of getMatrix therefore sees later frames in the same object.
  Transformation() : matrix(bridge::make<Matrix>()) {}
  float alpha = 1;
  std::shared_ptr<Matrix> matrix;
  void clear() {
    alpha = 1;
    matrix->reset();
  }
  // Alphas multiply, so 0.5 composed with 0.5 gives 0.25. Matrices are concatenated, which makes
  // the order of compose calls matter once scaling or rotation meets translation.
  void compose(const Transformation& t) {
    alpha *= t.alpha;
    matrix->pre(t.matrix->values());
  }
};

class Animation : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.animation.Animation";
  static constexpr int32_t kAbsolute = 0, kRelativeToSelf = 1, kRelativeToParent = 2;
  static constexpr int32_t kRestart = 1, kReverse = 2, kInfinite = -1;
  // Marks a start time not yet known; the next get_transformation call replaces it with its own
  // time. The value -1 therefore cannot serve as a real start time.
  static constexpr int64_t kStartOnFirstFrame = -1;

  int64_t duration = 0, start_time = kStartOnFirstFrame, start_offset = 0;
  // repeat_count is the number of extra passes: 0 plays once, 2 plays three times. repeated counts
  // the extra passes begun so far, and stays 0 when the count is infinite.
  int32_t repeat_count = 0, repeat_mode = kRestart, repeated = 0;
  // In get_transformation the before and after flags take effect only with fill_enabled; without
  // it the fraction is clamped first and is never out of range.
  bool fill_before = true, fill_after = false, fill_enabled = false;
  bool started = false, ended = false, cycle_flip = false, initialized = false;
  // Records an explicit setDuration, so that an AnimationSet can tell a chosen duration, even 0,
  // from the default and leave its children's durations alone otherwise.
  bool duration_set = false, interpolator_set = false;
  bridge::Ref interpolator;
  bridge::Ref listener;

  // Must run before the first frame: subclasses resolve relative distances and pivots here, and
  // those stay 0 until then. An override calls this base version to reset the progress of an
  // earlier run. The sizes are the view's, then the parent's.
  virtual void initialize(int32_t w, int32_t h, int32_t pw, int32_t ph) {
    (void)w, (void)h, (void)pw, (void)ph;
    initialized = true;
    ended = false;
    started = false;
    repeated = 0;
    cycle_flip = false;
  }
  // Writes only the part this animation drives and leaves the rest of t alone, so t must hold a
  // neutral state beforehand, as AnimationSet ensures for its children.
  virtual void apply(float interpolated, Transformation& t) = 0;
  virtual void set_start_time(int64_t ms) {
    start_time = ms;
    started = ended = false;
    repeated = 0;
  }

  // Android's getTransformation: true while more frames are to come.
  virtual bool get_transformation(int64_t now, Transformation& t) {
    if (start_time == kStartOnFirstFrame) start_time = now;
    // With start_time 1000, offset 100 and duration 300 the pass covers 1100 to 1400: at 1250 the
    // fraction is 0.5, at 1050 it is about -0.17.
    int64_t begin = start_time + start_offset;
    // A zero duration has no fraction to compute and must not divide; it jumps to 1 at the first
    // frame that is not before start_time.
    float normalized = duration != 0 ? static_cast<float>(now - begin) / static_cast<float>(duration) : (now < start_time ? 0.0f : 1.0f);
    bool expired = normalized >= 1;
    bool more = !expired;
    // Clamping here puts the start delay at fraction 0, so the first value is already applied and
    // onAnimationStart fires during the delay. With fill_enabled the raw value goes on to the next
    // test.
    if (!fill_enabled) normalized = std::max(std::min(normalized, 1.0f), 0.0f);
    // Outside the pass, and without the matching fill flag, t is left untouched and the animation
    // does not count as started.
    if ((normalized >= 0 || fill_before) && (normalized <= 1 || fill_after)) {
      if (!started) {
        started = true;
        if (listener) bridge::call(listener, "onAnimationStart", {Value(shared_from_this())});
      }
      // A fraction let through by a fill flag is still outside 0 to 1; the clamp holds the first
      // or last value instead of extrapolating.
      if (fill_enabled) normalized = std::max(std::min(normalized, 1.0f), 0.0f);
      // The flip comes before interpolation, so a reversed pass retraces the same curve backwards:
      // 0.25 is looked up as 0.75.
      if (cycle_flip) normalized = 1 - normalized;
      apply(interpolate(interpolator, normalized), t);
    }
    if (expired) {
      // An infinite count is -1 and repeated never goes below 0, so the two cannot match and the
      // animation goes on. A finite count of 2 matches at the third expiry.
      if (repeat_count == repeated) {
        // Frames may still be requested after the end; this guard keeps onAnimationEnd to one call
        // per run.
        if (!ended) {
          ended = true;
          if (listener) bridge::call(listener, "onAnimationEnd", {Value(shared_from_this())});
        }
      } else {
        if (repeat_count > 0) ++repeated;
        if (repeat_mode == kReverse) cycle_flip = !cycle_flip;
        // The next pass starts at the time of the next frame, not at the exact end of this one,
        // and waits out start_offset again. Time by which this frame overran the duration is not
        // carried over.
        start_time = kStartOnFirstFrame;
        // The pass has expired, but the caller must keep asking for frames for the repeat to
        // happen.
        more = true;
        if (listener) bridge::call(listener, "onAnimationRepeat", {Value(shared_from_this())});
      }
    }
    return more;
  }
};

// A value given by a type (ABSOLUTE, RELATIVE_TO_SELF, RELATIVE_TO_PARENT), resolved by initialize.
struct Dimension {
  int32_t type = Animation::kAbsolute;
  float value = 0;
  // Relative values are fractions: 0.5 of self with size 200 gives 100, 0.5 of a parent of 600
  // gives 300. A type that is neither relative kind is taken as absolute pixels.
  float resolve(int32_t size, int32_t parent) const {
    if (type == Animation::kRelativeToSelf) return value * static_cast<float>(size);
    if (type == Animation::kRelativeToParent) return value * static_cast<float>(parent);
    return value;
  }
};

class AlphaAnimation : public Animation {
 public:
  static constexpr const char* kJavaName = "android.view.animation.AlphaAnimation";
  AlphaAnimation(float from, float to) : from_(from), to_(to) {}
  // Interpolated values past 1 extrapolate: from 0 to 1 with overshoot at 1.125 gives alpha 1.125,
  // with no clamp here.
  void apply(float i, Transformation& t) override { t.alpha = from_ + (to_ - from_) * i; }

 private:
  float from_, to_;
};

class TranslateAnimation : public Animation {
 public:
  static constexpr const char* kJavaName = "android.view.animation.TranslateAnimation";
  TranslateAnimation(Dimension fx, Dimension tx, Dimension fy, Dimension ty) : d_{fx, tx, fy, ty} {}
  void initialize(int32_t w, int32_t h, int32_t pw, int32_t ph) override {
    Animation::initialize(w, h, pw, ph);
    // The array holds from-x, to-x, from-y, to-y, so the first two entries resolve against widths
    // and the last two against heights. Dimensions stay stored, so a later initialize with a new
    // size resolves them afresh.
    for (int i = 0; i < 4; ++i) v_[i] = i < 2 ? d_[i].resolve(w, pw) : d_[i].resolve(h, ph);
  }
  void apply(float i, Transformation& t) override {
    // An axis with equal ends keeps that exact value and skips the arithmetic. Otherwise it is
    // linear: from 0 to 200 at 0.25 gives 50.
    float dx = v_[0] == v_[1] ? v_[0] : v_[0] + (v_[1] - v_[0]) * i;
    float dy = v_[2] == v_[3] ? v_[2] : v_[2] + (v_[3] - v_[2]) * i;
    t.matrix->set(Matrix::translate(dx, dy));
  }

 private:
  Dimension d_[4];
  float v_[4] = {0, 0, 0, 0};
};

class ScaleAnimation : public Animation {
 public:
  static constexpr const char* kJavaName = "android.view.animation.ScaleAnimation";
  ScaleAnimation(float fx, float tx, float fy, float ty, Dimension px, Dimension py)
      : fx_(fx), tx_(tx), fy_(fy), ty_(ty), px_(px), py_(py) {}
  // Only the pivot depends on the sizes; the scale factors are plain multipliers. Relative to self
  // at 0.5, a 200 by 100 view gets the pivot (100, 50).
  void initialize(int32_t w, int32_t h, int32_t pw, int32_t ph) override {
    Animation::initialize(w, h, pw, ph);
    pivot_x_ = px_.resolve(w, pw);
    pivot_y_ = py_.resolve(h, ph);
  }
  void apply(float i, Transformation& t) override {
    // An axis that stays at 1 is passed as exactly 1, free of rounding. From 1 to 3 at 0.5 gives
    // 2.
    float sx = fx_ == 1 && tx_ == 1 ? 1 : fx_ + (tx_ - fx_) * i;
    float sy = fy_ == 1 && ty_ == 1 ? 1 : fy_ + (ty_ - fy_) * i;
    t.matrix->set(Matrix::scale(sx, sy, pivot_x_, pivot_y_));
  }

 private:
  float fx_, tx_, fy_, ty_;
  Dimension px_, py_;
  float pivot_x_ = 0, pivot_y_ = 0;
};

class RotateAnimation : public Animation {
 public:
  static constexpr const char* kJavaName = "android.view.animation.RotateAnimation";
  RotateAnimation(float from, float to, Dimension px, Dimension py) : from_(from), to_(to), px_(px), py_(py) {}
  // As with scaling, the pivot is fixed here for the whole run; a view whose size changes needs
  // another initialize to turn about its new centre.
  void initialize(int32_t w, int32_t h, int32_t pw, int32_t ph) override {
    Animation::initialize(w, h, pw, ph);
    pivot_x_ = px_.resolve(w, pw);
    pivot_y_ = py_.resolve(h, ph);
  }
  void apply(float i, Transformation& t) override {
    // The angle is not reduced to one turn, so 0 to 720 makes two full turns, and a smaller target
    // than start turns the other way.
    t.matrix->set(Matrix::rotate(from_ + (to_ - from_) * i, pivot_x_, pivot_y_));
  }

 private:
  float from_, to_;
  Dimension px_, py_;
  float pivot_x_ = 0, pivot_y_ = 0;
};

class AnimationSet : public Animation {
 public:
  static constexpr const char* kJavaName = "android.view.animation.AnimationSet";
  explicit AnimationSet(bool share) : share_interpolator(share) {}
  bool share_interpolator;
  std::vector<std::shared_ptr<Animation>> children;

  // Never reached from the set's own frames, because its get_transformation asks the children
  // instead; it exists to satisfy the abstract base.
  void apply(float, Transformation&) override {}
  // Children keep their own clocks, so the start time must reach them as well. Passing -1 lets
  // each child begin at its next frame.
  void set_start_time(int64_t ms) override {
    Animation::set_start_time(ms);
    for (auto& a : children) a->set_start_time(ms);
  }
  // The set's duration, offset and (shared) interpolator pass to the children, as Android does.
  void initialize(int32_t w, int32_t h, int32_t pw, int32_t ph) override {
    Animation::initialize(w, h, pw, ph);
    // The children's own offsets are remembered because the loop below overwrites start_offset.
    // Adding to the remembered value keeps repeated calls from piling up: 50 with a set offset of
    // 100 is 150 after each initialize.
    if (base_offsets.size() != children.size()) {
      base_offsets.clear();
      for (auto& a : children) base_offsets.push_back(a->start_offset);
    }
    for (size_t i = 0; i < children.size(); ++i) {
      auto& a = children[i];
      if (duration_set) a->duration = duration;
      // Replaces a child's own interpolator even when the set has none, so a shared set without
      // one puts its children on the default curve.
      if (share_interpolator) a->interpolator = interpolator;  // null: the default, shared
      a->start_offset = base_offsets[i] + start_offset;
      // Comes after the assignments so that a child that is itself a set passes on the duration,
      // offset and interpolator just given to it.
      a->initialize(w, h, pw, ph);
    }
  }
  bool get_transformation(int64_t now, Transformation& t) override {
    bool more = false, all_ended = true;
    t.clear();
    // One scratch object serves all children. It is cleared for each, since an alpha child writes
    // no matrix and would otherwise repeat its neighbour's movement.
    Transformation temp;
    // Children are composed from last to first. Changing the direction would change the picture
    // when, for example, a scale is combined with a translation.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      temp.clear();
      // The child is asked before the test on more; the other way round, the short circuit would
      // skip the remaining children once one had frames left.
      more = (*it)->get_transformation(now, temp) || more;
      t.compose(temp);
      started = started || (*it)->started;
      all_ended = all_ended && (*it)->ended;
    }
    // True only when all children have ended, so the longest one decides. A set without children
    // counts as ended at once and asks for no more frames.
    ended = all_ended;
    return more;
  }
  // The latest end among the children, for one pass each: offset 0 with 300 and offset 200 with
  // 250 give 450. An empty set gives 0. The offsets include the set's own once initialize has run.
  int64_t total_duration() const {
    int64_t d = 0;
    for (const auto& a : children) d = std::max(d, a->start_offset + a->duration);
    return d;
  }
  std::vector<int64_t> base_offsets;  // the children's own offsets, before the set's
};

using AnimationRef = std::shared_ptr<Animation>;
using TransformationRef = std::shared_ptr<Transformation>;
using InterpolatorArg = bridge::Java<"android.view.animation.Interpolator">;

Dimension absolute(float v) { return {Animation::kAbsolute, v}; }

const Declare<Transformation> kTransformation("android.view.animation.Transformation", [](auto& c) {
  c.template constructor<>();
  c.method("getAlpha", [](Transformation& t) { return t.alpha; });
  c.method("setAlpha", [](Transformation& t, float a) { t.alpha = a; });
  c.method("getMatrix", [](Transformation& t) { return t.matrix; });
  c.method("clear", &Transformation::clear);
  // A null argument is ignored and leaves the transformation as it was.
  c.method("compose", [](Transformation& t, TransformationRef o) {
    if (o) t.compose(*o);
  });
});

const Declare<> kAnimationListener("android.view.animation.Animation$AnimationListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onAnimationStart", {"android.view.animation.Animation"});
  c.add_abstract("onAnimationEnd", {"android.view.animation.Animation"});
  c.add_abstract("onAnimationRepeat", {"android.view.animation.Animation"});
});

const Declare<Animation> kAnimation("android.view.animation.Animation", [](auto& c) {
  c.abstract_class();
  const std::pair<const char*, int32_t> constants[] = {
      {"ABSOLUTE", Animation::kAbsolute}, {"RELATIVE_TO_SELF", Animation::kRelativeToSelf},
      {"RELATIVE_TO_PARENT", Animation::kRelativeToParent}, {"RESTART", Animation::kRestart},
      {"REVERSE", Animation::kReverse}, {"INFINITE", Animation::kInfinite},
      {"START_ON_FIRST_FRAME", -1}};
  for (const auto& [name, v] : constants) c.constant(name, Value(v));
  c.method("setDuration", [](Animation& a, int64_t ms) {
    // Throws before either field changes, so a rejected value does not mark the duration as set.
    // Zero is accepted.
    if (ms < 0) bridge::throw_java("java.lang.IllegalArgumentException", "Animation duration cannot be negative");
    a.duration = ms;
    a.duration_set = true;
  });
  c.method("getDuration", [](Animation& a) { return a.duration; });
  c.method("setStartTime", [](Animation& a, int64_t ms) { a.set_start_time(ms); });
  c.method("getStartTime", [](Animation& a) { return a.start_time; });
  c.method("setStartOffset", [](Animation& a, int64_t ms) { a.start_offset = ms; });
  c.method("getStartOffset", [](Animation& a) { return a.start_offset; });
  // Any negative count becomes the one infinite value, so getRepeatCount may return -1 where -5
  // was set.
  c.method("setRepeatCount", [](Animation& a, int32_t n) { a.repeat_count = n < 0 ? Animation::kInfinite : n; });
  c.method("getRepeatCount", [](Animation& a) { return a.repeat_count; });
  c.method("setRepeatMode", [](Animation& a, int32_t m) { a.repeat_mode = m; });
  c.method("getRepeatMode", [](Animation& a) { return a.repeat_mode; });
  c.method("setFillAfter", [](Animation& a, bool b) { a.fill_after = b; });
  c.method("getFillAfter", [](Animation& a) { return a.fill_after; });
  c.method("setFillBefore", [](Animation& a, bool b) { a.fill_before = b; });
  c.method("getFillBefore", [](Animation& a) { return a.fill_before; });
  c.method("setFillEnabled", [](Animation& a, bool b) { a.fill_enabled = b; });
  c.method("isFillEnabled", [](Animation& a) { return a.fill_enabled; });
  c.method("setInterpolator", [](Animation& a, InterpolatorArg i) { a.interpolator = i.value; });
  c.method("getInterpolator", [](Animation& a) { return InterpolatorArg{a.interpolator}; });
  c.method("setAnimationListener", [](Animation& a, bridge::Java<"android.view.animation.Animation$AnimationListener"> l) {
    a.listener = l.value;
  });
  c.method("initialize", [](Animation& a, int32_t w, int32_t h, int32_t pw, int32_t ph) { a.initialize(w, h, pw, ph); });
  c.method("isInitialized", [](Animation& a) { return a.initialized; });
  c.method("hasStarted", [](Animation& a) { return a.started; });
  c.method("hasEnded", [](Animation& a) { return a.ended; });
  c.method("getTransformation", [](Animation& a, int64_t now, TransformationRef t) {
    if (!t) bridge::throw_java("java.lang.NullPointerException", "outTransformation is null");
    return a.get_transformation(now, *t);
  });
  c.method("computeDurationHint", [](Animation& a) {
    // A set measures its children, while a single animation adds its own offset and duration.
    auto* set = dynamic_cast<AnimationSet*>(&a);
    int64_t d = set ? set->total_duration() : a.start_offset + a.duration;
    // One pass plus its repeats: 400 ms with a count of 2 gives 1200. An infinite count has no
    // total, so the length of a single pass is returned.
    return a.repeat_count < 0 ? d : d * (a.repeat_count + 1);
  });
});

const Declare<AlphaAnimation> kAlphaAnimation("android.view.animation.AlphaAnimation", [](auto& c) {
  c.extends("android.view.animation.Animation");
  c.template constructor<float, float>();
});

const Declare<TranslateAnimation> kTranslateAnimation("android.view.animation.TranslateAnimation", [](auto& c) {
  c.extends("android.view.animation.Animation");
  c.constructor([](float fx, float tx, float fy, float ty) {
    return std::make_shared<TranslateAnimation>(absolute(fx), absolute(tx), absolute(fy), absolute(ty));
  });
  // Each value is preceded by its type, in the order from-x, to-x, from-y, to-y, so one movement
  // can start at an absolute position and end at a relative one.
  c.constructor([](int32_t fxt, float fx, int32_t txt, float tx, int32_t fyt, float fy, int32_t tyt, float ty) {
    return std::make_shared<TranslateAnimation>(Dimension{fxt, fx}, Dimension{txt, tx}, Dimension{fyt, fy}, Dimension{tyt, ty});
  });
});

const Declare<ScaleAnimation> kScaleAnimation("android.view.animation.ScaleAnimation", [](auto& c) {
  c.extends("android.view.animation.Animation");
  c.constructor([](float fx, float tx, float fy, float ty) {
    // Without a pivot the view scales about its own top left corner, the absolute point (0, 0).
    return std::make_shared<ScaleAnimation>(fx, tx, fy, ty, absolute(0), absolute(0));
  });
  c.constructor([](float fx, float tx, float fy, float ty, float px, float py) {
    return std::make_shared<ScaleAnimation>(fx, tx, fy, ty, absolute(px), absolute(py));
  });
  c.constructor([](float fx, float tx, float fy, float ty, int32_t pxt, float px, int32_t pyt, float py) {
    return std::make_shared<ScaleAnimation>(fx, tx, fy, ty, Dimension{pxt, px}, Dimension{pyt, py});
  });
});

const Declare<RotateAnimation> kRotateAnimation("android.view.animation.RotateAnimation", [](auto& c) {
  c.extends("android.view.animation.Animation");
  c.constructor([](float from, float to) { return std::make_shared<RotateAnimation>(from, to, absolute(0), absolute(0)); });
  c.constructor([](float from, float to, float px, float py) {
    return std::make_shared<RotateAnimation>(from, to, absolute(px), absolute(py));
  });
  c.constructor([](float from, float to, int32_t pxt, float px, int32_t pyt, float py) {
    return std::make_shared<RotateAnimation>(from, to, Dimension{pxt, px}, Dimension{pyt, py});
  });
});

const Declare<AnimationSet> kAnimationSet("android.view.animation.AnimationSet", [](auto& c) {
  c.extends("android.view.animation.Animation");
  c.template constructor<bool>();
  c.method("addAnimation", [](AnimationSet& s, AnimationRef a) {
    // A null child is refused here because the frame loop uses each child without checking it.
    if (!a) bridge::throw_java("java.lang.NullPointerException", "animation is null");
    s.children.push_back(a);
  });
  c.method("getAnimations", [](AnimationSet& s) {
    // The list is a copy holding the same animation objects: changing an animation in it affects
    // the set, while adding to or removing from the list does not.
    std::vector<Value> items(s.children.begin(), s.children.end());
    return bridge::Java<"java.util.List">{bridge::make<ArrayList>(std::move(items))};
  });
});

// A layout animation: the animation each child of a group runs when the group lays them
// out, each child starting delay x the animation's duration after the one before it.
class LayoutAnimationController : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.animation.LayoutAnimationController";
  static constexpr int32_t kNormal = 0, kReverse = 1, kRandom = 2;
  AnimationRef animation;
  // A fraction of the animation's duration, not milliseconds: with the default 0.5 and a 400 ms
  // animation, successive children start at 0, 200 and 400 ms.
  float delay = 0.5f;
  int32_t order = kNormal;
};

const Declare<LayoutAnimationController> kLayoutAnimationController(
    "android.view.animation.LayoutAnimationController", [](auto& c) {
      c.constant("ORDER_NORMAL", Value(LayoutAnimationController::kNormal));
      c.constant("ORDER_REVERSE", Value(LayoutAnimationController::kReverse));
      c.constant("ORDER_RANDOM", Value(LayoutAnimationController::kRandom));
      c.constructor([](AnimationRef a) {
        auto l = std::make_shared<LayoutAnimationController>();
        l->animation = a;
        return l;
      });
      c.constructor([](AnimationRef a, float delay) {
        auto l = std::make_shared<LayoutAnimationController>();
        l->animation = a;
        l->delay = delay;
        return l;
      });
      c.method("getAnimation", [](LayoutAnimationController& l) { return Value(l.animation); });
      c.method("setAnimation", [](LayoutAnimationController& l, AnimationRef a) { l.animation = a; });
      c.method("getDelay", [](LayoutAnimationController& l) { return l.delay; });
      c.method("setDelay", [](LayoutAnimationController& l, float d) { l.delay = d; });
      c.method("getOrder", [](LayoutAnimationController& l) { return l.order; });
      c.method("setOrder", [](LayoutAnimationController& l, int32_t o) { l.order = o; });
    });

}  // namespace
}  // namespace korvane::platform
