// android.animation: ValueAnimator, ObjectAnimator and AnimatorSet. They never run on the
// host clock: start() records the animator (headless.animators()) and marks it started, and
// setCurrentPlayTime(ms) computes the value at that play time as Android does (repeats,
// REVERSE, the interpolator or the default accelerate-decelerate) and, for an ObjectAnimator,
// sets the target's property through its setter. Used on the UI thread.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "platform/java_util.hpp"
#include "platform/records.hpp"
#include "platform/view_animation.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;

// ArgbEvaluator.evaluate: alpha linearly, the colour channels in linear light (the sRGB
// curve approximated by the power 2.2), as the platform does from level 26.
int32_t argb_evaluate(float f, int32_t start, int32_t end) {
  // Shifts as unsigned, so a colour with its top bit set, negative as an int32_t, still gives its
  // alpha byte as 0..255 before the scaling to 0..1.
  auto channel = [](int32_t c, int shift) { return static_cast<float>((static_cast<uint32_t>(c) >> shift) & 0xff) / 255.0f; };
  float a = channel(start, 24) + f * (channel(end, 24) - channel(start, 24));
  uint32_t out = static_cast<uint32_t>(std::lround(a * 255.0f)) << 24;
  // Each channel is raised to linear light, mixed there and brought back. Halfway from black to
  // white the mix is 0.5, and 0.5 to the power 1/2.2 is about 0.73, so the channel comes out as
  // 186 and not the 128 a plain average would give.
  for (int shift : {16, 8, 0}) {
    float s0 = std::pow(channel(start, shift), 2.2f), s1 = std::pow(channel(end, shift), 2.2f);
    float v = std::pow(s0 + f * (s1 - s0), 1.0f / 2.2f);
    out |= static_cast<uint32_t>(std::lround(v * 255.0f)) << shift;
  }
  return static_cast<int32_t>(out);
}

class ArgbEvaluator : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.animation.ArgbEvaluator";
};

// Base of the value animators and of sets. Subclasses supply set_play_time and total, and the base
// builds end() from them and keeps the started flag in step with the listener calls. An animator
// has to be owned by a shared_ptr, because start and tell use shared_from_this.
class Animator : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.animation.Animator";
  int64_t duration = 300, start_delay = 0;
  bool started = false;
  bridge::Ref interpolator;
  std::vector<bridge::Ref> listeners;

  void tell(const char* what) {
    // Iterates over a copy, since a listener may add or clear listeners while it runs, which would
    // invalidate iterators into the member.
    std::vector<bridge::Ref> ls = listeners;
    for (const bridge::Ref& l : ls) bridge::call(l, what, {Value(shared_from_this())});
  }
  // Schedules nothing: no value is computed until set_play_time or end is called. The flag is set
  // before the listeners run, so isStarted is already true inside onAnimationStart. Each call adds
  // one more record.
  virtual void start() {
    started = true;
    records().animators.push_back(shared_from_this());
    tell("onAnimationStart");
  }
  // Does nothing unless started. Listeners hear onAnimationCancel first, while the animator still
  // counts as started, and onAnimationEnd after it; the animated value stays where the last play
  // time left it.
  virtual void cancel() {
    if (!started) return;
    tell("onAnimationCancel");
    finish();
  }
  // An animator that was not started is only flagged here, so it leaves no record and its
  // listeners get no onAnimationStart, just the onAnimationEnd from finish.
  virtual void end() {
    if (!started) start_quietly();
    set_play_time(total());
    finish();
  }
  virtual void set_play_time(int64_t ms) = 0;
  // Leaves out the animator's own start_delay; child_length and getTotalDuration add it
  // themselves.
  virtual int64_t total() const = 0;  // -1: endless
  // Marks as started without a record or a listener call. AnimatorSet uses it for its children, so
  // that starting a set records the set alone.
  virtual void start_quietly() { started = true; }

 protected:
  // Clears the flag before the listeners run, so one that calls start() again from onAnimationEnd
  // leaves the animator started.
  void finish() {
    started = false;
    tell("onAnimationEnd");
  }
};

class ValueAnimator : public Animator {
 public:
  static constexpr const char* kJavaName = "android.animation.ValueAnimator";
  static constexpr int32_t kRestart = 1, kReverse = 2, kInfinite = -1;
  enum class Type { kFloat, kInt };
  Type type = Type::kFloat;
  // Keyframes for both types and for colours. A double holds every 32-bit integer exactly, so
  // nothing is lost for kInt or argb.
  std::vector<double> values;
  int32_t repeat_count = 0, repeat_mode = kRestart;
  int64_t play_time = 0;
  float fraction = 0;
  // Empty until the first set_play_time.
  Value animated;
  std::vector<bridge::Ref> update_listeners;
  bool argb = false;  // an ArgbEvaluator is set: keyframes are colours

  // repeat_count counts the runs after the first: a duration of 300 with a repeat_count of 2 gives
  // 900.
  int64_t total() const override { return repeat_count == kInfinite ? -1 : duration * (repeat_count + 1); }

  // The fraction of the current iteration at play time ms, before interpolation: the end of
  // an iteration belongs to it (fraction 1), and odd iterations of REVERSE run backwards.
  float raw_fraction(int64_t ms) const {
    // Avoids dividing by zero; an animator without a duration is at its end at once.
    if (duration <= 0) return 1;
    double fr = std::max(0.0, static_cast<double>(ms) / static_cast<double>(duration));
    // Past the end the position is held at the last iteration's end. With a duration of 300 and a
    // repeat_count of 2, 5000 ms becomes 3.0, which the steps below turn into iteration 2 at
    // fraction 1.
    if (repeat_count != kInfinite) fr = std::min(fr, static_cast<double>(repeat_count) + 1);
    double iteration = std::floor(fr);
    // At exactly 300 ms of a 300 ms duration fr is 1.0; stepping back gives iteration 0 at
    // fraction 1 and not iteration 1 at fraction 0. Time 0 is exempt, or it would become iteration
    // -1.
    if (fr == iteration && fr > 0) iteration -= 1;
    double current = fr - iteration;
    auto it = static_cast<int64_t>(iteration);
    // With a duration of 300, a repeat_count of 1 and REVERSE, 400 ms is a third into iteration 1,
    // which is odd, so the result is 1 - 0.333 = 0.667.
    bool backward = it > 0 && repeat_mode == kReverse && (it < repeat_count + 1 || repeat_count == kInfinite) && it % 2 != 0;
    return static_cast<float>(backward ? 1 - current : current);
  }

  // The value at interpolated fraction f over evenly spaced keyframes.
  Value value_at(float f) {
    if (values.empty()) return Value();
    if (argb) return Value(argb_at(f));
    double v = values[0];
    if (values.size() > 1) {
      // With keyframes 0, 10, 40 and f = 0.75 the position is 1.5: segment 1, halfway through,
      // giving 10 + 0.5 * 30 = 25.
      double pos = static_cast<double>(f) * static_cast<double>(values.size() - 1);
      // The segment is clamped but the position is not. At f = 1 the last segment is used with
      // local 1, so seg + 1 stays in range, and an interpolator that overshoots carries on along
      // the end segment: f = 1.1 over those keyframes gives 46.
      auto seg = static_cast<size_t>(std::clamp(std::floor(pos), 0.0, static_cast<double>(values.size() - 2)));
      double local = pos - static_cast<double>(seg);
      v = values[seg] + local * (values[seg + 1] - values[seg]);
    }
    // The cast drops the fraction towards zero, so 2.9 becomes 2.
    if (type == Type::kInt) return Value(static_cast<int32_t>(v));
    // Narrowed through float first, so the script sees a value with float precision, as from a
    // Java float.
    return Value(static_cast<double>(static_cast<float>(v)));
  }

  // Needs at least one keyframe, which value_at checks before calling it.
  int32_t argb_at(float f) const {
    // A colour written as a positive number, such as 4294901760 for 0xFFFF0000, does not fit an
    // int32_t. Going through int64_t wraps it to -65536, the same bits, where a direct cast from
    // double would be undefined.
    auto colour = [&](size_t i) { return static_cast<int32_t>(static_cast<int64_t>(values[i])); };
    // With one keyframe there is no segment, and size() - 2 below would wrap around.
    if (values.size() == 1) return colour(0);
    double pos = static_cast<double>(f) * static_cast<double>(values.size() - 1);
    auto seg = static_cast<size_t>(std::clamp(std::floor(pos), 0.0, static_cast<double>(values.size() - 2)));
    return argb_evaluate(static_cast<float>(pos - static_cast<double>(seg)), colour(seg), colour(seg + 1));
  }

  // Hooks for set_play_time: prepare may change the keyframes before the value is computed, and
  // apply passes the value on before the update listeners run. Both do nothing for a plain
  // ValueAnimator.
  virtual void prepare() {}
  virtual void apply(const Value&) {}

  // The order matters. prepare may insert a keyframe that value_at needs, and fraction, animated
  // and the target are all up to date by the time a listener reads them. play_time keeps ms as
  // given, without the limit raw_fraction applies.
  void set_play_time(int64_t ms) override {
    prepare();
    play_time = ms;
    fraction = interpolate(interpolator, raw_fraction(ms));
    animated = value_at(fraction);
    apply(animated);
    std::vector<bridge::Ref> ls = update_listeners;
    for (const bridge::Ref& l : ls) bridge::call(l, "onAnimationUpdate", {Value(shared_from_this())});
  }
};

class ObjectAnimator : public ValueAnimator {
 public:
  static constexpr const char* kJavaName = "android.animation.ObjectAnimator";
  bridge::Ref target;
  std::string property;
  bool from_current = false;  // one value given: start from the property's current value

  // Builds a Java accessor name: "alpha" with the prefix "set" gives "setAlpha". The cast to
  // unsigned char is needed because toupper is undefined for negative char values.
  std::string accessor(const char* prefix) const {
    std::string name = property;
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return prefix + name;
  }
  // Turns a single end value into a pair: {100} on a property now at 40 becomes {40, 100}. The
  // getter is read once, because later reads would return what apply has already written. Without
  // a target the flag stays set, so a target given later can still supply the start value.
  void prepare() override {
    if (!from_current || !target || values.size() != 1) return;
    Value now = bridge::call(target, accessor("get"), {});
    // If the getter gives no number, the single keyframe stays and the value is constant.
    if (now.is_number()) values.insert(values.begin(), now.as_real());
    from_current = false;
  }
  void apply(const Value& v) override {
    if (target && !property.empty()) bridge::call(target, accessor("set"), {v});
  }
};

// Puts its children on one timeline and turns a play time of the set into one for each child. Sets
// can be nested, since a child is any Animator.
class AnimatorSet : public Animator {
 public:
  static constexpr const char* kJavaName = "android.animation.AnimatorSet";
  struct Child {
    std::shared_ptr<Animator> animator;
    // Does not include the child's own start_delay, which set_play_time subtracts separately.
    int64_t offset;  // play time at which it begins within the set
  };
  std::vector<Child> children;
  // Set by setDuration, so that start() replaces the children's durations only when one was asked
  // for and not with the default 300.
  bool duration_set = false;

  // Start delay plus running time, with -1 passed through for an endless child.
  int64_t child_length(const Animator& a) const {
    int64_t t = a.total();
    return t < 0 ? -1 : a.start_delay + t;
  }
  // The latest end among the children. One at 0 lasting 300 and one at 300 with a delay of 100 and
  // a duration of 300 give 700. One endless child makes the whole set endless, and an empty set
  // gives 0.
  int64_t total() const override {
    int64_t end = 0;
    for (const Child& c : children) {
      int64_t l = child_length(*c.animator);
      if (l < 0) return -1;
      end = std::max(end, c.offset + l);
    }
    return end;
  }
  void start() override {
    if (duration_set)
      for (Child& c : children) c.animator->duration = duration;
    // Children are flagged before the base start() tells the set's listeners, so a listener finds
    // them already started.
    for (Child& c : children) c.animator->start_quietly();
    Animator::start();
  }
  void start_quietly() override {
    for (Child& c : children) c.animator->start_quietly();
    started = true;
  }
  void cancel() override {
    // Each started child tells its own listeners before the set tells its own.
    for (Child& c : children) c.animator->cancel();
    Animator::cancel();
  }
  void set_play_time(int64_t ms) override {
    // A child at offset 300 with a delay of 100 gets play time 100 when the set is at 500. At 350
    // the difference is -50, so the child is held at 0 until its turn.
    for (Child& c : children) c.animator->set_play_time(std::max<int64_t>(0, ms - c.offset - c.animator->start_delay));
  }
  // An animator appears at most once in a set: adding it again moves it. The builder's after
  // relies on this to shift its anchor.
  void add(const std::shared_ptr<Animator>& a, int64_t offset) {
    for (Child& c : children)
      if (c.animator == a) {
        c.offset = offset;
        return;
      }
    children.push_back({a, offset});
  }
  // Where a follower would begin: offset plus delay plus running time, so a child at 300 with a
  // length of 400 gives 700. An animator that is not in the set gives 0.
  int64_t end_of(const std::shared_ptr<Animator>& a) const {
    for (const Child& c : children)
      if (c.animator == a) return c.offset + std::max<int64_t>(0, child_length(*a));
    return 0;
  }
  // Gives 0 for an animator not in the set, so play() can place a new one at the start and leave a
  // known one where it is.
  int64_t offset_of(const std::shared_ptr<Animator>& a) const {
    for (const Child& c : children)
      if (c.animator == a) return c.offset;
    return 0;
  }
};

// AnimatorSet.play(a) and its with / before / after.
class AnimatorSetBuilder : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.animation.AnimatorSet$Builder";
  // Shares ownership of the set and the anchor, so a chain of calls stays valid even if the script
  // keeps only the builder.
  AnimatorSetBuilder(std::shared_ptr<AnimatorSet> s, std::shared_ptr<Animator> a) : set(std::move(s)), anchor(std::move(a)) {}
  std::shared_ptr<AnimatorSet> set;
  std::shared_ptr<Animator> anchor;
};

using AnimatorRef = std::shared_ptr<Animator>;
using TargetArg = Value;
using Floats = bridge::Java<"float[]", Value>;
using Ints = bridge::Java<"int[]", Value>;

// Guarantees at least one keyframe: an empty array, or a value that is no list, raises
// IllegalArgumentException. An element that is not a number counts as 0.
std::vector<double> numbers(const Value& arr) {
  std::vector<double> out;
  if (auto* l = dynamic_cast<bridge::ListLike*>(arr.object_or_null().get()))
    for (const Value& v : l->elements()) out.push_back(v.is_number() ? v.as_real() : 0);
  if (out.empty()) bridge::throw_java("java.lang.IllegalArgumentException", "at least one value is needed");
  return out;
}

// Elements that are not animators are skipped, and a value that is no list gives an empty result.
std::vector<AnimatorRef> animators(const Value& arr) {
  std::vector<AnimatorRef> out;
  if (auto* l = dynamic_cast<bridge::ListLike*>(arr.object_or_null().get()))
    for (const Value& v : l->elements())
      if (auto a = std::dynamic_pointer_cast<Animator>(v.object_or_null())) out.push_back(a);
  return out;
}

// A shared_ptr of the caller's type that shares the existing ownership, as methods returning their
// receiver need.
template <typename T>
std::shared_ptr<T> self_of(T& a) { return std::static_pointer_cast<T>(a.shared_from_this()); }

std::shared_ptr<ObjectAnimator> object_animator(const Value& target, const std::string& property,
                                                ValueAnimator::Type type, const Value& values) {
  auto a = bridge::make<ObjectAnimator>();
  a->target = target.object_or_null();
  a->property = property;
  a->type = type;
  a->values = numbers(values);
  // A lone value is where the animation ends. The start is left for prepare to read at the first
  // play time, so setTarget and setPropertyName still count until then.
  a->from_current = a->values.size() == 1;
  return a;
}

const Declare<> kAnimatorListener("android.animation.Animator$AnimatorListener", [](auto& c) {
  c.interface_class();
  for (const char* m : {"onAnimationStart", "onAnimationEnd", "onAnimationCancel", "onAnimationRepeat"})
    c.add_abstract(m, {"android.animation.Animator"});
});

const Declare<> kUpdateListener("android.animation.ValueAnimator$AnimatorUpdateListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onAnimationUpdate", {"android.animation.ValueAnimator"});
});

const Declare<Animator> kAnimator("android.animation.Animator", [](auto& c) {
  c.abstract_class();
  c.method("start", &Animator::start);
  c.method("cancel", &Animator::cancel);
  c.method("end", &Animator::end);
  c.method("isStarted", [](Animator& a) { return a.started; });
  c.method("isRunning", [](Animator& a) { return a.started; });
  c.method("setDuration", [](Animator& a, int64_t ms) {
    if (ms < 0) bridge::throw_java("java.lang.IllegalArgumentException", "Animators cannot have negative duration: " + std::to_string(ms));
    a.duration = ms;
    // setDuration is declared once on the base class, so a set has to be recognised here to
    // remember that its duration was given.
    if (auto* s = dynamic_cast<AnimatorSet*>(&a)) s->duration_set = true;
    return self_of(a);
  });
  c.method("getDuration", [](Animator& a) { return a.duration; });
  c.method("setStartDelay", [](Animator& a, int64_t ms) { a.start_delay = ms; });
  c.method("getStartDelay", [](Animator& a) { return a.start_delay; });
  c.method("getTotalDuration", [](Animator& a) { return a.total() < 0 ? int64_t{-1} : a.start_delay + a.total(); });
  c.method("setInterpolator", [](Animator& a, bridge::Java<"android.animation.TimeInterpolator"> i) { a.interpolator = i.value; });
  c.method("getInterpolator", [](Animator& a) { return bridge::Java<"android.animation.TimeInterpolator">{a.interpolator}; });
  c.method("addListener", [](Animator& a, bridge::Java<"android.animation.Animator$AnimatorListener"> l) {
    if (l.value) a.listeners.push_back(l.value);
  });
  c.method("removeAllListeners", [](Animator& a) { a.listeners.clear(); });
});

template <typename C>
void value_members(C& c) {
  c.constant("RESTART", Value(ValueAnimator::kRestart));
  c.constant("REVERSE", Value(ValueAnimator::kReverse));
  c.constant("INFINITE", Value(ValueAnimator::kInfinite));
}

const Declare<ValueAnimator> kValueAnimator("android.animation.ValueAnimator", [](auto& c) {
  c.extends("android.animation.Animator");
  c.template constructor<>();
  value_members(c);
  c.static_method("ofFloat", [](Floats v) {
    auto a = bridge::make<ValueAnimator>();
    a->values = numbers(v.value);
    return a;
  });
  c.static_method("ofInt", [](Ints v) {
    auto a = bridge::make<ValueAnimator>();
    a->type = ValueAnimator::Type::kInt;
    a->values = numbers(v.value);
    return a;
  });
  c.method("setFloatValues", [](ValueAnimator& a, Floats v) {
    a.type = ValueAnimator::Type::kFloat;
    a.values = numbers(v.value);
  });
  c.method("setIntValues", [](ValueAnimator& a, Ints v) {
    a.type = ValueAnimator::Type::kInt;
    a.values = numbers(v.value);
  });
  c.method("setRepeatCount", [](ValueAnimator& a, int32_t n) { a.repeat_count = n; });
  c.method("getRepeatCount", [](ValueAnimator& a) { return a.repeat_count; });
  c.method("setRepeatMode", [](ValueAnimator& a, int32_t m) { a.repeat_mode = m; });
  c.method("getRepeatMode", [](ValueAnimator& a) { return a.repeat_mode; });
  c.method("setCurrentPlayTime", [](ValueAnimator& a, int64_t ms) { a.set_play_time(ms); });
  c.method("getCurrentPlayTime", [](ValueAnimator& a) { return a.play_time; });
  c.method("setCurrentFraction", [](ValueAnimator& a, float f) {
    // The fraction spans all iterations: 1.5 with a duration of 300 becomes 450 ms, the middle of
    // the second run if it repeats.
    a.set_play_time(static_cast<int64_t>(std::lround(static_cast<double>(f) * static_cast<double>(a.duration))));
  });
  c.method("getAnimatedValue", [](ValueAnimator& a) { return a.animated; });
  c.method("getAnimatedFraction", [](ValueAnimator& a) { return a.fraction; });
  c.method("addUpdateListener", [](ValueAnimator& a, bridge::Java<"android.animation.ValueAnimator$AnimatorUpdateListener"> l) {
    if (l.value) a.update_listeners.push_back(l.value);
  });
  c.method("removeAllUpdateListeners", [](ValueAnimator& a) { a.update_listeners.clear(); });
  c.method("setEvaluator", [](ValueAnimator& a, bridge::Java<"android.animation.TypeEvaluator"> e) {
    // Any other evaluator, or null, switches back to plain number interpolation.
    a.argb = dynamic_cast<ArgbEvaluator*>(e.value.get()) != nullptr;
  });
});

const Declare<> kTypeEvaluator("android.animation.TypeEvaluator", [](auto& c) { c.interface_class(); });

const Declare<ArgbEvaluator> kArgbEvaluator("android.animation.ArgbEvaluator", [](auto& c) {
  c.implements("android.animation.TypeEvaluator");
  c.template constructor<>();
  c.static_method("getInstance", []() { return bridge::make<ArgbEvaluator>(); });
  c.method("evaluate", [](ArgbEvaluator&, float f, int32_t start, int32_t end) { return argb_evaluate(f, start, end); });
});

const Declare<ObjectAnimator> kObjectAnimator("android.animation.ObjectAnimator", [](auto& c) {
  c.extends("android.animation.ValueAnimator");
  c.template constructor<>();
  c.static_method("ofFloat", [](TargetArg target, std::string property, Floats v) {
    return object_animator(target, property, ValueAnimator::Type::kFloat, v.value);
  });
  c.static_method("ofInt", [](TargetArg target, std::string property, Ints v) {
    return object_animator(target, property, ValueAnimator::Type::kInt, v.value);
  });
  c.method("getTarget", [](ObjectAnimator& a) { return Value(a.target); });
  c.method("setTarget", [](ObjectAnimator& a, TargetArg t) { a.target = t.object_or_null(); });
  c.method("getPropertyName", [](ObjectAnimator& a) { return a.property; });
  c.method("setPropertyName", [](ObjectAnimator& a, std::string p) { a.property = p; });
});

const Declare<AnimatorSet> kAnimatorSet("android.animation.AnimatorSet", [](auto& c) {
  c.extends("android.animation.Animator");
  c.template constructor<>();
  c.method("playTogether", [](AnimatorSet& s, bridge::Java<"android.animation.Animator[]", Value> list) {
    for (const AnimatorRef& a : animators(list.value)) s.add(a, 0);
  });
  c.method("playSequentially", [](AnimatorSet& s, bridge::Java<"android.animation.Animator[]", Value> list) {
    // Each animator starts where the one before it ends: lengths of 300, 300 and 200 give offsets
    // 0, 300 and 600.
    int64_t at = 0;
    for (const AnimatorRef& a : animators(list.value)) {
      s.add(a, at);
      at = s.end_of(a);
    }
  });
  c.method("play", [](AnimatorSet& s, AnimatorRef a) {
    if (!a) bridge::throw_java("java.lang.NullPointerException", "anim is null");
    // An animator already in the set keeps its place, so several play() calls can name the same
    // one.
    s.add(a, s.offset_of(a));
    return bridge::make<AnimatorSetBuilder>(self_of(s), a);
  });
  c.method("getChildAnimations", [](AnimatorSet& s) {
    std::vector<Value> items;
    for (const auto& ch : s.children) items.emplace_back(ch.animator);
    // The list is built anew for each call, so changing it does not change the set.
    return bridge::Java<"java.util.ArrayList">{bridge::make<ArrayList>(std::move(items))};
  });
  c.method("setCurrentPlayTime", [](AnimatorSet& s, int64_t ms) { s.set_play_time(ms); });
});

const Declare<AnimatorSetBuilder> kBuilder("android.animation.AnimatorSet$Builder", [](auto& c) {
  auto self = [](AnimatorSetBuilder& b) { return std::static_pointer_cast<AnimatorSetBuilder>(b.shared_from_this()); };
  c.method("with", [self](AnimatorSetBuilder& b, AnimatorRef a) {
    // Shares the anchor's offset; each of the two still waits out its own start_delay.
    if (a) b.set->add(a, b.set->offset_of(b.anchor));
    return self(b);
  });
  c.method("before", [self](AnimatorSetBuilder& b, AnimatorRef a) {
    // The anchor runs before a, so a is placed at the anchor's end.
    if (a) b.set->add(a, b.set->end_of(b.anchor));
    return self(b);
  });
  c.method("after", [self](AnimatorSetBuilder& b, AnimatorRef a) {
    if (a) {
      // a takes the anchor's place and the anchor moves behind it: with the anchor at 0 and a
      // lasting 300, the anchor ends up at 300. a must be added first, because end_of gives 0 for
      // an animator not in the set.
      b.set->add(a, b.set->offset_of(b.anchor));
      b.set->add(b.anchor, b.set->end_of(a));
    }
    return self(b);
  });
  c.method("after", [self](AnimatorSetBuilder& b, int64_t delay) {
    // Replaces the anchor's offset with the delay, counted from the start of the set.
    b.set->add(b.anchor, delay);
    return self(b);
  });
});

}  // namespace
}  // namespace korvane::platform
