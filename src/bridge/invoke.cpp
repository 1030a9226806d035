/*
 * Scores C++ values against Java parameter types and uses the scores to run a method found by
 * name. call first offers the call to the object's own dispatch and looks up the declared
 * overloads of its class only when that declines; choose_overload then sums value_cost over the
 * arguments. The rest makes classes visible as objects: class_object hands out one shared
 * ClassObject per class, and the two declarations at the end register methods of java.lang.Object
 * and java.lang.Class.
 */
#include "bridge/invoke.hpp"

#include <map>
#include <mutex>

#include "bridge/declare.hpp"

namespace korvane::bridge {

// A kObject parameter costs 5 for a boolean, number or string, so a more closely typed overload
// that fits wins over it. An integer costs 0 for int and long alike, 1 for short and 2 for double.
int value_cost(const Value& v, const TypeRef& t) {
  using K = TypeRef::Kind;
  switch (v.kind()) {
    case Value::Kind::kNull: return t.is_reference() ? 1 : -1;
    case Value::Kind::kBoolean:
      if (t.kind == K::kBoolean) return 0;
      return t.kind == K::kObject ? 5 : -1;
    case Value::Kind::kInteger:
      if (t.kind == K::kInt || t.kind == K::kLong) return 0;
      if (t.kind == K::kShort || t.kind == K::kByte) return 1;
      if (t.kind == K::kFloat || t.kind == K::kDouble) return 2;
      if (t.kind == K::kChar) return 4;
      return t.kind == K::kObject ? 5 : -1;
    case Value::Kind::kReal:
      if (t.kind == K::kDouble) return 0;
      if (t.kind == K::kFloat) return 1;
      return t.kind == K::kObject ? 5 : -1;
    case Value::Kind::kString:
      if (t.kind == K::kString || t.kind == K::kCharSequence) return 0;
      if (t.kind == K::kChar && v.as_string().size() == 1) return 2;
      return t.kind == K::kObject ? 5 : -1;
    case Value::Kind::kObject: {
      const Class* have = v.as_object()->java_class();
      if (!t.is_reference()) return -1;
      if (t.kind == K::kString) return -1;
      // Without a resolved class there is nothing to test the object against; only CharSequence
      // still takes it, at 3, where a string value would cost 0.
      if (t.cls() == nullptr) return t.kind == K::kCharSequence ? 3 : -1;
      return t.cls()->is_assignable_from(have) ? t.cls()->distance_from(have) : -1;
    }
  }
  return -1;
}

const Method* choose_overload(const std::vector<Method>& methods, const Args& args) {
  const Method* best = nullptr;
  int best_cost = 0;
  for (const Method& m : methods) {
    if (m.params.size() != args.size()) continue;
    int total = 0;
    for (size_t i = 0; i < args.size() && total >= 0; ++i) {
      int c = value_cost(args[i], m.params[i]);
      total = c < 0 ? -1 : total + c;
    }
    // The strict comparison keeps the earlier method on a tie: an integer costs 0 for both f(int)
    // and f(long), so their order in methods decides.
    if (total >= 0 && (best == nullptr || total < best_cost)) {
      best = &m;
      best_cost = total;
    }
  }
  return best;
}

Value call(const Ref& obj, std::string_view name, Args args) {
  if (!obj) throw_java("java.lang.NullPointerException", "call of " + std::string(name) + " on null");
  Value result;
  if (obj->dispatch(name, args, result)) return result;
  const std::vector<Method>* methods = obj->java_class()->methods(name);
  const Method* m = methods ? choose_overload(*methods, args) : nullptr;
  // A method declared without invoke counts as missing here, because dispatch has already declined
  // the call.
  if (m == nullptr || !m->invoke)
    throw_java("java.lang.NoSuchMethodError", obj->java_class()->name() + "." + std::string(name));
  return m->invoke(obj, args);
}

std::string ClassObject::to_string() const {
  return (class_->is_interface() ? "interface " : "class ") + class_->name();
}

bool ClassObject::equals(const Object& o) const {
  auto* c = dynamic_cast<const ClassObject*>(&o);
  return c && c->class_ == class_;
}

std::shared_ptr<ClassObject> class_object(const Class* c) {
  static std::mutex mu;
  static std::map<const Class*, std::shared_ptr<ClassObject>> objects;
  // The lock covers lookup and creation together, so two threads that ask for a class at the same
  // time get the same object; the map then holds it for good.
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = objects[c];
  if (!slot) slot = make<ClassObject>(c);
  return slot;
}

namespace {

const Declare<Object> kObject("java.lang.Object", [](auto& c) {
  c.template constructor<>();
  c.method("toString", [](Object& self) { return self.to_string(); });
  c.method("hashCode", [](Object& self) { return self.hash_code(); });
  c.method("equals", [](Object& self, Ref other) { return other && self.equals(*other); });
  c.method("getClass", [](Object& self) { return class_object(self.java_class()); });
});

const Declare<ClassObject> kClass("java.lang.Class", [](auto& c) {
  c.method("getName", [](ClassObject& self) {
    const Class* k = self.value();
    return k->is_array() ? "[L" + k->component()->name() + ";" : k->name();
  });
  c.method("getSimpleName", [](ClassObject& self) { return self.value()->simple_name(); });
  c.method("isInterface", [](ClassObject& self) { return self.value()->is_interface(); });
  c.method("isArray", [](ClassObject& self) { return self.value()->is_array(); });
  c.method("isPrimitive", [](ClassObject& self) { return self.value()->is_primitive(); });
  c.method("getSuperclass", [](ClassObject& self) -> Ref {
    const Class* s = self.value()->superclass();
    return s ? class_object(s) : nullptr;
  });
  c.method("isInstance", [](ClassObject& self, Ref o) {
    return o && self.value()->is_assignable_from(o->java_class());
  });
  c.method("isAssignableFrom", [](ClassObject& self, std::shared_ptr<ClassObject> o) {
    return o && self.value()->is_assignable_from(o->value());
  });
});

}  // namespace
}  // namespace korvane::bridge
