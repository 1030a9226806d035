// Typed declarations of platform classes. A platform file declares each class once:
//
//   static const bridge::Declare<ArrayList> kArrayList("java.util.ArrayList", [](auto& c) {
//     c.extends("java.util.AbstractList").implements("java.util.List");
//     c.template constructor<>();
//     c.method("add", &ArrayList::add);
//   });
//
// Parameter and result types come from the C++ signature (int32_t is "int", std::string is
// "java.lang.String", std::shared_ptr<View> is View::kJavaName, Value is "java.lang.Object";
// Java<"name", T> names any other type). A void method gives back its object to scripts.
#pragma once

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "bridge/class.hpp"

namespace korvane::bridge {

// Lets a string literal be a template argument, as Java<"name", T> needs. N counts the terminating
// zero, so s can be read as a C string.
template <size_t N>
struct FixedString {
  char s[N];
  constexpr FixedString(const char (&str)[N]) { std::copy_n(str, N, s); }
};

// A value of the Java type Name, held as T (an object reference by default).
template <FixedString Name, typename T = Ref>
struct Java {
  T value{};
};

// A java.lang.CharSequence argument: text, or the toString of an object.
struct CharSequence {
  std::string text;
};

// Maps a C++ type to its Java name and converts values both ways with name(), from() and to(). The
// general template has no body, so declaring a method with an unsupported type fails to compile.
template <typename T, typename = void>
struct Conv;

template <>
struct Conv<bool> {
  static std::string name() { return "boolean"; }
  // There is no truthiness here: a number or a string gives false, and only the boolean true gives
  // true.
  static bool from(const Value& v) { return v.kind() == Value::Kind::kBoolean && v.as_bool(); }
  static Value to(bool b) { return Value(b); }
};

// The size of the type picks the Java name. char16_t is tested first because it has two bytes and
// would otherwise be called short.
template <typename I>
struct Conv<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static std::string name() {
    if constexpr (std::is_same_v<I, char16_t>) return "char";
    else if constexpr (sizeof(I) == 1) return "byte";
    else if constexpr (sizeof(I) == 2) return "short";
    else if constexpr (sizeof(I) == 4) return "int";
    else return "long";
  }
  // A number is cut to the width of I, so 300 read as a byte gives 44. A non-empty string gives
  // its first byte, so "A" gives 65; the unsigned cast keeps bytes above 127 from turning negative
  // in wider types. Other values give 0.
  static I from(const Value& v) {
    if (v.is_number()) return static_cast<I>(v.as_integer());
    if (v.kind() == Value::Kind::kString && !v.as_string().empty())
      return static_cast<I>(static_cast<unsigned char>(v.as_string()[0]));
    return I{};
  }
  static Value to(I i) { return Value(static_cast<int64_t>(i)); }
};

template <typename F>
struct Conv<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static std::string name() { return sizeof(F) == 4 ? "float" : "double"; }
  // A value that is not a number, a numeric string included, gives 0 and no error.
  static F from(const Value& v) { return v.is_number() ? static_cast<F>(v.as_real()) : F{}; }
  static Value to(F f) { return Value(static_cast<double>(f)); }
};

template <>
struct Conv<std::string> {
  static std::string name() { return "java.lang.String"; }
  static std::string from(const Value& v);
  static Value to(std::string s) { return Value(std::move(s)); }
};

template <>
struct Conv<CharSequence> {
  static std::string name() { return "java.lang.CharSequence"; }
  static CharSequence from(const Value& v) { return {Conv<std::string>::from(v)}; }
  static Value to(CharSequence s) { return Value(std::move(s.text)); }
};

template <>
struct Conv<Value> {
  static std::string name() { return "java.lang.Object"; }
  static Value from(const Value& v) { return v; }
  static Value to(Value v) { return v; }
};

template <>
struct Conv<Ref> {
  static std::string name() { return "java.lang.Object"; }
  static Ref from(const Value& v) { return v.object_or_null(); }
  static Value to(Ref r) { return Value(std::move(r)); }
};

// Java's text of a double ("3.5", "1.0", "1.0E10").
std::string java_double_text(double d);

[[noreturn]] void throw_class_cast(const Ref& obj, const char* wanted);

// Covers the subclasses of Object; Object itself is left to Conv<Ref>. The check is on the C++
// type, not on the Java class name. Null passes through as null, so a declared function must be
// ready for it, while an object of another type throws ClassCastException.
template <typename U>
struct Conv<std::shared_ptr<U>, std::enable_if_t<std::is_base_of_v<Object, U> && !std::is_same_v<U, Object>>> {
  static std::string name() { return U::kJavaName; }
  static std::shared_ptr<U> from(const Value& v) {
    Ref r = v.object_or_null();
    if (!r) return nullptr;
    auto cast = std::dynamic_pointer_cast<U>(r);
    if (!cast) throw_class_cast(r, U::kJavaName);
    return cast;
  }
  static Value to(std::shared_ptr<U> r) { return Value(Ref(std::move(r))); }
};

// Only the Java name changes; the value converts just as a plain T does. Overload matching
// therefore sees Name while the C++ code works with T.
template <FixedString Name, typename T>
struct Conv<Java<Name, T>> {
  static std::string name() { return Name.s; }
  static Java<Name, T> from(const Value& v) { return {Conv<T>::from(v)}; }
  static Value to(Java<Name, T> j) { return Conv<T>::to(std::move(j.value)); }
};

namespace detail {

// A lambda is described by its call operator, so it must have exactly one: a generic lambda cannot
// be declared.
template <typename F>
struct fn_traits : fn_traits<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct fn_traits<R (C::*)(A...) const> {
  using result = R;
  using args = std::tuple<A...>;
};
// Matches non-const member functions and the call operator of mutable lambdas.
template <typename C, typename R, typename... A>
struct fn_traits<R (C::*)(A...)> {
  using result = R;
  using args = std::tuple<A...>;
};
template <typename R, typename... A>
struct fn_traits<R (*)(A...)> {
  using result = R;
  using args = std::tuple<A...>;
};

// Strips references and const, so a const std::string& parameter finds Conv<std::string>.
template <typename T>
using bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <typename Tuple, size_t... I>
std::vector<std::string> names(std::index_sequence<I...>) {
  return {Conv<bare<std::tuple_element_t<I, Tuple>>>::name()...};
}

// void is handled apart because it has no Conv.
template <typename R>
std::string result_name() {
  if constexpr (std::is_void_v<R>) return "void";
  else return Conv<bare<R>>::name();
}

// Calls f with the converted arguments, starting at the tuple position First.
template <typename R, typename Tuple, size_t First, typename F, typename... Pre, size_t... I>
Value apply(F& f, Args& args, std::index_sequence<I...>, Pre&&... pre) {
  // args is indexed without a check, so the caller must supply a value for each converted
  // parameter. The converted temporaries live until the call returns, which lets f take them by
  // const reference; f must not keep such references.
  if constexpr (std::is_void_v<R>) {
    f(std::forward<Pre>(pre)..., Conv<bare<std::tuple_element_t<I + First, Tuple>>>::from(args[I])...);
    return Value();
  } else {
    return Conv<bare<R>>::to(
        f(std::forward<Pre>(pre)..., Conv<bare<std::tuple_element_t<I + First, Tuple>>>::from(args[I])...));
  }
}

// An exact type match avoids the slower dynamic_cast, which is left for subclasses of T. A null
// self also ends in the ClassCastException, because its cast gives null.
template <typename T>
T& self_as(const Ref& self) {
  if (self && typeid(*self) == typeid(T)) return static_cast<T&>(*self);  // the common case
  T* p = dynamic_cast<T*>(self.get());
  if (p == nullptr) throw_class_cast(self, T::kJavaName);
  return *p;
}

}  // namespace detail

// Adds the typed declarations for C++ class T. extends and implements are wrapped to return
// ClassDecl, since the ClassBuilder versions would end the chain of typed calls.
template <typename T>
class ClassDecl : public ClassBuilder {
 public:
  explicit ClassDecl(Class& c) : ClassBuilder(c) {}

  ClassDecl& extends(std::string s) { ClassBuilder::extends(std::move(s)); return *this; }
  ClassDecl& implements(std::string s) { ClassBuilder::implements(std::move(s)); return *this; }

  // A constructor T(A...).
  template <typename... A>
  ClassDecl& constructor() {
    // The invoker outlives this short-lived builder, so it captures the Class pointer, which stays
    // valid for the whole process, and not this.
    const Class* cls = &target();
    add_constructor({Conv<detail::bare<A>>::name()...}, [cls](const Ref&, Args& args) {
      return make_from<A...>(cls, args, std::index_sequence_for<A...>{});
    });
    return *this;
  }

  // A constructor given as a function of the arguments returning std::shared_ptr<T>.
  template <typename F>
  ClassDecl& constructor(F f) {
    using Tr = detail::fn_traits<F>;
    using Tuple = typename Tr::args;
    constexpr size_t n = std::tuple_size_v<Tuple>;
    const Class* cls = &target();
    add_constructor(detail::names<Tuple>(std::make_index_sequence<n>{}),
                    [f, cls](const Ref&, Args& args) mutable {
                      Value v = detail::apply<typename Tr::result, Tuple, 0>(f, args,
                                                                           std::make_index_sequence<n>{});
                      // The class is filled in only where the function left it unset, so an object
                      // it made through make() keeps its own. A null result is passed on.
                      if (Ref r = v.object_or_null(); r && !r->java_class()) r->set_java_class(cls);
                      return v;
                    });
    return *this;
  }

  // An instance method: a member function of T, or a function whose first parameter is T&.
  template <typename M>
  ClassDecl& method(std::string name, M m) {
    if constexpr (std::is_member_function_pointer_v<M>) {
      using Tr = detail::fn_traits<M>;
      using Tuple = typename Tr::args;
      constexpr size_t n = std::tuple_size_v<Tuple>;
      add_method(std::move(name), detail::names<Tuple>(std::make_index_sequence<n>{}),
                 detail::result_name<typename Tr::result>(), [m](const Ref& self, Args& args) {
                   T& obj = detail::self_as<T>(self);
                   // Gives the member pointer the shape of a plain call, so apply() can serve both
                   // kinds of method. decltype(auto) keeps a reference result a reference.
                   auto call = [&](auto&&... a) -> decltype(auto) { return (obj.*m)(std::forward<decltype(a)>(a)...); };
                   return detail::apply<typename Tr::result, Tuple, 0>(call, args,
                                                                       std::make_index_sequence<n>{});
                 });
    } else {
      using Tr = detail::fn_traits<M>;
      using Tuple = typename Tr::args;
      // The leading T& is the object, not a Java parameter. It is left out of the count and the
      // names, and apply() starts converting at position 1 with obj passed in front.
      constexpr size_t n = std::tuple_size_v<Tuple> - 1;
      add_method(std::move(name), names_after_self<Tuple>(std::make_index_sequence<n>{}),
                 detail::result_name<typename Tr::result>(), [m](const Ref& self, Args& args) mutable {
                   T& obj = detail::self_as<T>(self);
                   return detail::apply<typename Tr::result, Tuple, 1>(m, args, std::make_index_sequence<n>{}, obj);
                 });
    }
    return *this;
  }

  // The object passed by the caller is ignored, so f gets the converted arguments alone.
  template <typename F>
  ClassDecl& static_method(std::string name, F f) {
    using Tr = detail::fn_traits<F>;
    using Tuple = typename Tr::args;
    constexpr size_t n = std::tuple_size_v<Tuple>;
    add_static_method(std::move(name), detail::names<Tuple>(std::make_index_sequence<n>{}),
                      detail::result_name<typename Tr::result>(), [f](const Ref&, Args& args) mutable {
                        return detail::apply<typename Tr::result, Tuple, 0>(f, args,
                                                                           std::make_index_sequence<n>{});
                      });
    return *this;
  }

  // A public field backed by a data member.
  template <typename V>
  ClassDecl& field(std::string name, V T::*member) {
    // Both accessors check that self is a T and throw ClassCastException otherwise. A setter is
    // given every time, so a field declared this way is not final.
    add_field(name, Conv<V>::name(),
              [member](const Ref& self) { return Conv<V>::to(detail::self_as<T>(self).*member); },
              [member](const Ref& self, const Value& v) { detail::self_as<T>(self).*member = Conv<V>::from(v); });
    return *this;
  }

  // The value is computed when the build function runs, thus at the first lookup of the class and
  // not at program start.
  ClassDecl& constant(std::string name, Value v) {
    static_field(std::move(name), std::move(v));
    return *this;
  }

 private:
  // The +1 skips the object parameter: for (T&, int32_t) only int is listed.
  template <typename Tuple, size_t... I>
  static std::vector<std::string> names_after_self(std::index_sequence<I...>) {
    return {Conv<detail::bare<std::tuple_element_t<I + 1, Tuple>>>::name()...};
  }

  template <typename... A, size_t... I>
  static Value make_from(const Class* cls, Args& args, std::index_sequence<I...>) {
    auto obj = std::make_shared<T>(Conv<detail::bare<A>>::from(args[I])...);
    obj->set_java_class(cls);
    return Value(Ref(std::move(obj)));
  }
};

// Registers class name, built by build(ClassDecl<T>&) on first use.
template <typename T = Object>
struct Declare {
  template <typename F>
  Declare(const char* name, F build) {
    // Construction only registers a copy of build, so a static Declare costs little at start-up.
    // When the class is first needed, a temporary ClassDecl wraps the same Class that the registry
    // is filling.
    ClassRegistry::declare(name, [build](ClassBuilder& b) mutable {
      ClassDecl<T> decl(b.target());
      build(decl);
    });
  }
};

// Creates a T with its Java class set from T::kJavaName.
template <typename T, typename... A>
std::shared_ptr<T> make(A&&... args) {
  // Not a guarded static: T's class may be built by this very call, and a declaration may make
  // objects of its own class (a constant's value) while the class is being built.
  static std::atomic<const Class*> cls{nullptr};
  // Threads that race here look up the same class and store the same pointer, so no lock is
  // needed. If get() throws, nothing is stored and the next call tries again.
  const Class* c = cls.load(std::memory_order_acquire);
  if (c == nullptr) {
    c = &ClassRegistry::get(T::kJavaName);
    cls.store(c, std::memory_order_release);
  }
  auto obj = std::make_shared<T>(std::forward<A>(args)...);
  obj->set_java_class(c);
  return obj;
}

}  // namespace korvane::bridge
