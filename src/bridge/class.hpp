// Class: a Java class as the bridge knows it — name, superclass, interfaces, constructors,
// methods (with inherited ones merged in), fields, static fields and the bean properties that
// getX/isX/setX methods give. Classes are built once by ClassRegistry, never change after that
// and live for the whole process, so they may be shared between threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/object.hpp"
#include "bridge/value.hpp"

namespace korvane::bridge {

class Class;

// A parameter, result or field type, by its Java name ("int", "java.lang.String",
// "android.view.View", "java.lang.Object[]").
struct TypeRef {
  enum class Kind {
    kVoid, kBoolean, kByte, kShort, kChar, kInt, kLong, kFloat, kDouble,
    kString, kCharSequence, kObject, kArray
  };
  Kind kind = Kind::kVoid;
  std::string name;

  TypeRef() = default;
  TypeRef(const TypeRef& o) : kind(o.kind), name(o.name), cls_(o.cls_.load(std::memory_order_acquire)) {}
  TypeRef& operator=(const TypeRef& o) {
    kind = o.kind;
    name = o.name;
    cls_.store(o.cls_.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }

  // kObject, kArray: the class when the platform has it, else null. It is found on first use:
  // classes name each other's types, and finding them all whenever one class is built would
  // build most of the platform's classes at start-up.
  const Class* cls() const;
  void set_cls(const Class* c) {
    cls_.store(c ? reinterpret_cast<uintptr_t>(c) : kNone, std::memory_order_release);
  }

  static TypeRef parse(std::string_view java_name);
  bool is_primitive() const { return kind >= Kind::kBoolean && kind <= Kind::kDouble; }
  bool is_reference() const { return kind >= Kind::kString; }

 private:
  static constexpr uintptr_t kNotYet = 0, kNone = 1;  // else the class's address
  mutable std::atomic<uintptr_t> cls_{kNotYet};
};

using Args = std::vector<Value>;
using Invoker = std::function<Value(const Ref& self, Args& args)>;

struct Method {
  std::string name;
  std::vector<TypeRef> params;
  TypeRef result;
  bool is_static = false;
  Invoker invoke;  // empty for an interface's abstract method
  const Class* owner = nullptr;
};

struct Field {
  std::string name;
  TypeRef type;
  std::function<Value(const Ref& self)> get;
  std::function<void(const Ref& self, const Value& v)> set;  // empty: final
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using NameMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

class Class {
 public:
  explicit Class(std::string name) : name_(std::move(name)) {}
  Class(const Class&) = delete;
  Class& operator=(const Class&) = delete;

  const std::string& name() const { return name_; }
  // The last component after '.' and '$' ("OnClickListener" of "android.view.View$OnClickListener").
  std::string simple_name() const;
  const Class* superclass() const { return super_; }
  const std::vector<const Class*>& interfaces() const { return interfaces_; }
  bool is_interface() const { return interface_; }
  bool is_abstract() const { return abstract_ || interface_; }
  // A script's function or table may stand for an object of the class: interfaces, and the
  // platform classes declared overridable (a script object then answers the methods it has,
  // the class's own code the rest).
  bool script_implementable() const { return interface_ || overridable_; }
  bool is_primitive() const { return primitive_; }
  const Class* component() const { return component_; }  // arrays only
  bool is_array() const { return component_ != nullptr; }

  // True when a value of class other may be used where this class is expected.
  bool is_assignable_from(const Class* other) const;
  // Steps from other up to this class (0 = same); a large number for interfaces.
  int distance_from(const Class* other) const;

  const std::vector<Method>& constructors() const { return constructors_; }
  const std::vector<Method>* methods(std::string_view name) const;
  const std::vector<Method>* static_methods(std::string_view name) const;
  const Field* field(std::string_view name) const;
  const Value* static_field(std::string_view name) const;
  // Bean properties: "text" (or "Text") -> getText/isText, setText.
  const std::vector<Method>* getters(std::string_view name) const;
  const std::vector<Method>* setters(std::string_view name) const;
  // Every abstract method of an interface and its superinterfaces (for listener objects).
  std::vector<const Method*> interface_methods() const;
  // All method names, own and inherited, sorted (for messages and tools).
  std::vector<std::string> method_names() const;

 private:
  friend class ClassBuilder;
  friend class ClassRegistry;
  void merge_inherited();
  void add_to(NameMap<std::vector<Method>>& map, const Method& m, bool replace_same_signature);

  std::string name_;
  std::string super_name_;
  std::vector<std::string> interface_names_;
  const Class* super_ = nullptr;
  std::vector<const Class*> interfaces_;
  bool interface_ = false;
  bool abstract_ = false;
  bool overridable_ = false;
  bool primitive_ = false;
  const Class* component_ = nullptr;

  std::vector<Method> constructors_;
  std::vector<Method> own_methods_;
  NameMap<std::vector<Method>> methods_;         // instance methods, inherited merged
  NameMap<std::vector<Method>> static_methods_;  // own statics, inherited merged
  NameMap<Field> own_fields_;
  NameMap<Value> own_static_fields_;
  NameMap<Field> fields_;           // inherited merged
  NameMap<Value> static_fields_;    // inherited merged
  NameMap<std::vector<Method>> getters_;
  NameMap<std::vector<Method>> setters_;
};

// Declares the members of one class. Used inside a registry build function.
class ClassBuilder {
 public:
  explicit ClassBuilder(Class& c) : c_(c) {}
  Class& target() { return c_; }

  ClassBuilder& extends(std::string super_name);
  ClassBuilder& implements(std::string interface_name);
  ClassBuilder& interface_class();
  ClassBuilder& abstract_class();
  ClassBuilder& overridable_class();
  ClassBuilder& add_constructor(std::vector<std::string> params, Invoker f);
  ClassBuilder& add_method(std::string name, std::vector<std::string> params, std::string result,
                           Invoker f);
  ClassBuilder& add_static_method(std::string name, std::vector<std::string> params,
                                  std::string result, Invoker f);
  // An abstract interface method (listener objects implement it).
  ClassBuilder& add_abstract(std::string name, std::vector<std::string> params,
                             std::string result = "void");
  ClassBuilder& add_field(std::string name, std::string type, std::function<Value(const Ref&)> get,
                          std::function<void(const Ref&, const Value&)> set = nullptr);
  ClassBuilder& static_field(std::string name, Value v);

 private:
  Method make_method(std::string name, std::vector<std::string> params, std::string result,
                     Invoker f, bool is_static);
  Class& c_;
};

// Every class of the platform, by fully qualified name ('$' before nested names).
// Thread-safe; classes are built on first lookup.
class ClassRegistry {
 public:
  using BuildFn = std::function<void(ClassBuilder&)>;

  // Registers a class built by build on first use. Called during static initialisation.
  static void declare(std::string name, BuildFn build);
  // The class, or nullptr when the platform has none of that name.
  static const Class* find(std::string_view name);
  // The fully qualified names of every declared class, sorted (for messages that suggest one).
  static std::vector<std::string> declared_names();
  // The class; throws java.lang.ClassNotFoundException when absent.
  static const Class& get(std::string_view name);
  // A class declared at run time (from a dex file): named name, behaving as base. It is
  // not found by name here: only the class loader that defined it knows it.
  static const Class* define_subclass(const std::string& name, const Class* base);
  // Advances whenever a class is defined at run time (dex files), so that a cached failure to
  // find a class by name can tell whether it still holds.
  static uint64_t generation();
  // The array class whose elements are of class component.
  static const Class* array_of(const Class* component);
};

}  // namespace korvane::bridge
