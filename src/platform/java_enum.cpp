/*
 * Builds Java enum classes out of shared EnumValue objects and looks their constants up by name.
 * Declaring an enum creates its constants once, stores them as static fields and keeps the same
 * objects in a list that values() and valueOf() hold on to. Native code reaches them through the
 * static fields instead, so both routes yield the same object.
 */
#include "platform/java_enum.hpp"

#include <memory>

#include "bridge/array.hpp"

namespace korvane::platform {

using bridge::Value;

void declare_enum(bridge::ClassBuilder& b, const std::vector<std::string>& names) {
  const bridge::Class* cls = &b.target();
  auto values = std::make_shared<std::vector<Value>>();
  for (size_t i = 0; i < names.size(); ++i) {
    auto e = std::make_shared<EnumValue>(names[i], static_cast<int32_t>(i));
    // Every enum shares the C++ type EnumValue, so the Java class has to be attached to each
    // object.
    e->set_java_class(cls);
    values->push_back(Value(bridge::Ref(e)));
    b.static_field(names[i], values->back());
  }
  b.extends("java.lang.Enum");
  b.add_static_method("values", {}, cls->name() + "[]", [cls, values](const bridge::Ref&, bridge::Args&) {
    return Value(bridge::Ref(std::make_shared<bridge::JavaArray>(bridge::ClassRegistry::array_of(cls), *values)));
  });
  b.add_static_method("valueOf", {"java.lang.String"}, cls->name(),
                      [cls, values](const bridge::Ref&, bridge::Args& args) {
                        std::string name = bridge::Conv<std::string>::from(args[0]);
                        for (const Value& v : *values)
                          if (static_cast<EnumValue&>(*v.as_object()).name() == name) return v;
                        bridge::throw_java("java.lang.IllegalArgumentException",
                                           "No enum constant " + cls->name() + "." + name);
                      });
}

bridge::Ref enum_constant(const char* class_name, const std::string& name) {
  const Value* v = bridge::ClassRegistry::get(class_name).static_field(name);
  // A static field that exists but holds no object is rejected like an unknown name, so callers
  // get an object or an exception.
  if (v == nullptr || v->kind() != Value::Kind::kObject)
    bridge::throw_java("java.lang.IllegalArgumentException",
                       std::string("No enum constant ") + class_name + "." + name);
  return v->as_object();
}

namespace {

const bridge::Declare<EnumValue> kEnum("java.lang.Enum", [](auto& c) {
  c.abstract_class();
  c.method("name", &EnumValue::name);
  c.method("ordinal", &EnumValue::ordinal);
  c.method("toString", [](EnumValue& self) { return self.name(); });
});

}  // namespace
}  // namespace korvane::platform
