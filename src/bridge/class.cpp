/*
 * Keeps the one table of Java classes and builds declared ones on first lookup. A build function
 * records a class's own members through ClassBuilder; ClassRegistry::find then resolves the
 * superclass and interfaces by name, building them in turn, and merge_inherited folds everything
 * into the maps that member lookups read. Parents come first because merging copies their finished
 * maps. Lookups by name, array classes and run-time subclasses share one registry under one
 * recursive lock, while member lookups on a built class take no lock.
 */
#include "bridge/class.hpp"

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace korvane::bridge {
namespace {

const std::map<std::string_view, TypeRef::Kind>& primitive_kinds() {
  static const std::map<std::string_view, TypeRef::Kind> kinds = {
      {"void", TypeRef::Kind::kVoid},     {"boolean", TypeRef::Kind::kBoolean},
      {"byte", TypeRef::Kind::kByte},     {"short", TypeRef::Kind::kShort},
      {"char", TypeRef::Kind::kChar},     {"int", TypeRef::Kind::kInt},
      {"long", TypeRef::Kind::kLong},     {"float", TypeRef::Kind::kFloat},
      {"double", TypeRef::Kind::kDouble},
  };
  return kinds;
}

// Types are compared by Java name, so no class has to be built for it. The result type is ignored:
// an override with a narrower result still replaces the inherited method.
bool same_signature(const Method& a, const Method& b) {
  if (a.params.size() != b.params.size()) return false;
  for (size_t i = 0; i < a.params.size(); ++i)
    if (a.params[i].name != b.params[i].name) return false;
  return true;
}

// Lowers the first letter only, and only A to Z: Text becomes text, URL becomes uRL, and a leading
// digit stays as it is.
std::string property_name(std::string_view rest) {
  std::string name(rest);
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
  return name;
}

struct Registry {
  // Recursive because building a class looks up its parents, and so locks again, on the same
  // thread.
  std::recursive_mutex mu;
  std::map<std::string, ClassRegistry::BuildFn, std::less<>> decls;
  std::map<std::string, std::unique_ptr<Class>, std::less<>> built;
  std::vector<std::unique_ptr<Class>> defined;  // run-time classes, not found by name
};

Registry& registry() {
  // Created on the first call, so static initialisers may declare classes in whatever order they
  // run.
  static Registry* r = new Registry;  // never destroyed: classes outlive every interpreter
  return *r;
}

}  // namespace

const Class* TypeRef::cls() const {
  uintptr_t c = cls_.load(std::memory_order_acquire);
  // Zero means not asked yet and one means asked and absent; alignment keeps a Class from having
  // either address. A miss is cached as well, so later calls skip the registry lock.
  if (c == kNotYet) {
    // For primitives, String and CharSequence null does not mean unknown; callers must go by kind.
    if (kind != Kind::kObject && kind != Kind::kArray) return nullptr;
    // The same answer whenever and on whichever thread it is asked: racing lookups agree.
    const Class* found = ClassRegistry::find(name);
    c = found ? reinterpret_cast<uintptr_t>(found) : kNone;
    cls_.store(c, std::memory_order_release);
  }
  return c == kNone ? nullptr : reinterpret_cast<const Class*>(c);
}

// Looks at the text only: an unknown name still parses, as kObject, and cls() later shows that it
// is absent. java.lang.String[] misses the exact match for String and becomes kArray.
TypeRef TypeRef::parse(std::string_view java_name) {
  TypeRef t;
  t.name = std::string(java_name);
  auto prim = primitive_kinds().find(java_name);
  if (prim != primitive_kinds().end()) t.kind = prim->second;
  else if (java_name == "java.lang.String") t.kind = Kind::kString;
  else if (java_name == "java.lang.CharSequence") t.kind = Kind::kCharSequence;
  else if (java_name.ends_with("[]")) t.kind = Kind::kArray;
  else t.kind = Kind::kObject;
  return t;
}

std::string Class::simple_name() const {
  size_t cut = name_.find_last_of(".$");
  return cut == std::string::npos ? name_ : name_.substr(cut + 1);
}

bool Class::is_assignable_from(const Class* other) const {
  if (other == nullptr) return false;
  if (other == this) return true;
  // Tested by name because an interface has no superclass chain leading to Object, yet its values
  // are Objects. Primitives are not.
  if (name_ == "java.lang.Object") return !other->primitive_;
  if (component_ && other->component_) {
    // Primitive components must be the same class, so int[] does not fit long[]. Otherwise the
    // components decide: String[] fits Object[], and int[][] fits Object[] because int[] is itself
    // an Object.
    if (component_->primitive_ || other->component_->primitive_) return component_ == other->component_;
    return component_->is_assignable_from(other->component_);
  }
  if (is_assignable_from(other->super_)) return true;
  for (const Class* i : other->interfaces_)
    if (is_assignable_from(i)) return true;
  return false;
}

// Counts superclass links only, so a direct superclass is 1 step away. An interface or unrelated
// class is not on that path and gives 50, which means far, not a real count.
int Class::distance_from(const Class* other) const {
  int d = 0;
  for (const Class* c = other; c != nullptr; c = c->super_, ++d)
    if (c == this) return d;
  return 50;
}

const std::vector<Method>* Class::methods(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

const std::vector<Method>* Class::static_methods(std::string_view name) const {
  auto it = static_methods_.find(name);
  return it == static_methods_.end() ? nullptr : &it->second;
}

const Field* Class::field(std::string_view name) const {
  auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : &it->second;
}

const Value* Class::static_field(std::string_view name) const {
  auto it = static_fields_.find(name);
  return it == static_fields_.end() ? nullptr : &it->second;
}

const std::vector<Method>* Class::getters(std::string_view name) const {
  auto it = getters_.find(name);
  return it == getters_.end() ? nullptr : &it->second;
}

const std::vector<Method>* Class::setters(std::string_view name) const {
  auto it = setters_.find(name);
  return it == setters_.end() ? nullptr : &it->second;
}

// Reads the merged map, so methods of superinterfaces are included; an empty invoke marks those
// without code. The pointers lead into methods_, and their order is unspecified because it is a
// hash map.
std::vector<const Method*> Class::interface_methods() const {
  std::vector<const Method*> out;
  for (const auto& [name, list] : methods_)
    for (const Method& m : list)
      if (!m.invoke && m.owner && m.owner->interface_) out.push_back(&m);
  return out;
}

std::vector<std::string> Class::method_names() const {
  std::vector<std::string> out;
  for (const auto& [name, list] : methods_) out.push_back(name);
  for (const auto& [name, list] : static_methods_) out.push_back(name);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Keeps at most one method per signature under a name. On a clash the flag decides whether m takes
// the existing place or is dropped.
void Class::add_to(NameMap<std::vector<Method>>& map, const Method& m, bool replace_same_signature) {
  std::vector<Method>& list = map[m.name];
  for (Method& existing : list) {
    if (!same_signature(existing, m)) continue;
    if (replace_same_signature) existing = m;
    return;
  }
  list.push_back(m);
}

// The parents must be set and already merged. Superclass members go in first, interfaces then only
// fill gaps, and own members come last and win. So an interface's abstract method never displaces
// code inherited from the superclass.
void Class::merge_inherited() {
  methods_.clear();
  static_methods_.clear();
  getters_.clear();
  setters_.clear();
  fields_.clear();
  static_fields_.clear();
  if (super_) {
    methods_ = super_->methods_;
    static_methods_ = super_->static_methods_;
    fields_ = super_->fields_;
    static_fields_ = super_->static_fields_;
  }
  for (const Class* i : interfaces_) {
    for (const auto& [name, list] : i->methods_)
      for (const Method& m : list) add_to(methods_, m, false);
    // Constants come down from interfaces, but static methods do not, as in Java. The first
    // interface to give a name keeps it.
    for (const auto& [name, v] : i->static_fields_) static_fields_.try_emplace(name, v);
  }
  for (const Method& m : own_methods_) add_to(m.is_static ? static_methods_ : methods_, m, true);
  for (const auto& [name, f] : own_fields_) fields_.insert_or_assign(name, f);
  for (const auto& [name, v] : own_static_fields_) static_fields_.insert_or_assign(name, v);
  // Runs after the merge so that inherited accessors give properties too. Both spellings are
  // filed: getText answers to text and Text. The size tests skip methods named just get, is or
  // set.
  for (const auto& [name, list] : methods_) {
    for (const Method& m : list) {
      std::string_view n = m.name;
      if (m.params.empty() && n.size() > 3 && n.starts_with("get")) {
        getters_[property_name(n.substr(3))].push_back(m);
        getters_[std::string(n.substr(3))].push_back(m);
      } else if (m.params.empty() && n.size() > 2 && n.starts_with("is")) {
        getters_[property_name(n.substr(2))].push_back(m);
        getters_[std::string(n.substr(2))].push_back(m);
      } else if (m.params.size() == 1 && n.size() > 3 && n.starts_with("set")) {
        setters_[property_name(n.substr(3))].push_back(m);
        // For set2D both spellings are 2D, and this test keeps the setter from being listed twice.
        if (property_name(n.substr(3)) != n.substr(3)) setters_[std::string(n.substr(3))].push_back(m);
      }
    }
  }
}

ClassBuilder& ClassBuilder::extends(std::string super_name) {
  c_.super_name_ = std::move(super_name);
  return *this;
}

ClassBuilder& ClassBuilder::implements(std::string interface_name) {
  c_.interface_names_.push_back(std::move(interface_name));
  return *this;
}

ClassBuilder& ClassBuilder::interface_class() {
  c_.interface_ = true;
  return *this;
}

ClassBuilder& ClassBuilder::overridable_class() {
  c_.overridable_ = true;
  return *this;
}

ClassBuilder& ClassBuilder::abstract_class() {
  c_.abstract_ = true;
  return *this;
}

// Parses the types without looking them up, so a class can name types not built yet. The owner
// stays the declaring class when subclasses copy the method, which interface_methods() relies on.
Method ClassBuilder::make_method(std::string name, std::vector<std::string> params,
                                 std::string result, Invoker f, bool is_static) {
  Method m;
  m.name = std::move(name);
  for (const std::string& p : params) m.params.push_back(TypeRef::parse(p));
  m.result = TypeRef::parse(result);
  m.is_static = is_static;
  m.invoke = std::move(f);
  m.owner = &c_;
  return m;
}

ClassBuilder& ClassBuilder::add_constructor(std::vector<std::string> params, Invoker f) {
  // Marked static because there is no object yet, and kept out of own_methods_ so that subclasses
  // do not inherit it.
  c_.constructors_.push_back(make_method("<init>", std::move(params), c_.name_, std::move(f), true));
  return *this;
}

ClassBuilder& ClassBuilder::add_method(std::string name, std::vector<std::string> params,
                                       std::string result, Invoker f) {
  c_.own_methods_.push_back(make_method(std::move(name), std::move(params), std::move(result),
                                        std::move(f), false));
  return *this;
}

ClassBuilder& ClassBuilder::add_static_method(std::string name, std::vector<std::string> params,
                                              std::string result, Invoker f) {
  c_.own_methods_.push_back(make_method(std::move(name), std::move(params), std::move(result),
                                        std::move(f), true));
  return *this;
}

ClassBuilder& ClassBuilder::add_abstract(std::string name, std::vector<std::string> params,
                                         std::string result) {
  c_.own_methods_.push_back(
      make_method(std::move(name), std::move(params), std::move(result), nullptr, false));
  return *this;
}

ClassBuilder& ClassBuilder::add_field(std::string name, std::string type,
                                      std::function<Value(const Ref&)> get,
                                      std::function<void(const Ref&, const Value&)> set) {
  Field f{name, TypeRef::parse(type), std::move(get), std::move(set)};
  c_.own_fields_[std::move(name)] = std::move(f);
  return *this;
}

ClassBuilder& ClassBuilder::static_field(std::string name, Value v) {
  c_.own_static_fields_[std::move(name)] = std::move(v);
  return *this;
}

namespace {

}  // namespace

// Only stores the function. Building waits for find(), since a parent's declaration may not have
// run yet.
void ClassRegistry::declare(std::string name, BuildFn build) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  if (r.decls.count(name) != 0) {
    // Two families declaring one class: which one wins would depend on the link order.
    std::fprintf(stderr, "korvane: class %s is declared twice\n", name.c_str());
    std::abort();
  }
  r.decls[std::move(name)] = std::move(build);
}

const Class* ClassRegistry::find(std::string_view name) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  if (auto it = r.built.find(name); it != r.built.end()) return it->second.get();

  Class* c = nullptr;
  if (auto prim = primitive_kinds().find(name); prim != primitive_kinds().end()) {
    auto owned = std::make_unique<Class>(std::string(name));
    owned->primitive_ = true;
    c = owned.get();
    r.built.emplace(std::string(name), std::move(owned));
    return c;
  }
  // Strips one pair of brackets per call: int[][] asks for int[], which asks for int. An unknown
  // component gives no array class.
  if (name.ends_with("[]")) {
    const Class* component = find(name.substr(0, name.size() - 2));
    return component ? array_of(component) : nullptr;
  }
  auto decl = r.decls.find(name);
  if (decl == r.decls.end()) return nullptr;

  auto owned = std::make_unique<Class>(std::string(name));
  c = owned.get();
  // Entered before the build runs, so a lookup of the same name during the build gets this object
  // instead of starting another build without end. Such a lookup sees a class whose members are
  // not merged yet; other threads calling find() wait at the lock until it is finished.
  r.built.emplace(std::string(name), std::move(owned));
  ClassBuilder builder(*c);
  decl->second(builder);
  // Object is left out because it would otherwise become its own superclass and walks up the chain
  // would not end.
  if (c->super_name_.empty() && name != "java.lang.Object" && !c->interface_)
    c->super_name_ = "java.lang.Object";
  if (!c->super_name_.empty()) c->super_ = find(c->super_name_);
  for (const std::string& i : c->interface_names_)
    if (const Class* ic = find(i)) c->interfaces_.push_back(ic);
  c->merge_inherited();
  return c;
}

std::vector<std::string> ClassRegistry::declared_names() {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  std::vector<std::string> names;
  names.reserve(r.decls.size());
  for (const auto& [name, build] : r.decls) names.push_back(name);
  return names;
}

const Class& ClassRegistry::get(std::string_view name) {
  const Class* c = find(name);
  if (c == nullptr) throw_java("java.lang.ClassNotFoundException", std::string(name));
  return *c;
}

static std::atomic<uint64_t> defined_generation{0};

// The new class has no members of its own; the merge brings in those of base, as superclass or as
// interface. Each call makes a new class, even for a name used before.
const Class* ClassRegistry::define_subclass(const std::string& name, const Class* base) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  auto owned = std::make_unique<Class>(name);
  Class* c = owned.get();
  c->super_name_ = base->name();
  c->interface_ = base->interface_;
  if (base->interface_) c->interfaces_.push_back(base);
  else c->super_ = base;
  // The merge does not cover constructors, so they are copied here.
  for (const Method& ctor : base->constructors_) c->constructors_.push_back(ctor);
  c->merge_inherited();
  r.defined.push_back(std::move(owned));
  // Advanced only once the class is complete and stored.
  defined_generation.fetch_add(1, std::memory_order_release);
  return c;
}

uint64_t ClassRegistry::generation() { return defined_generation.load(std::memory_order_acquire); }

// Repeated calls for a component give the same pointer, which matters because assignability
// compares addresses. find() arrives here with the lock already held.
const Class* ClassRegistry::array_of(const Class* component) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  std::string name = component->name() + "[]";
  if (auto it = r.built.find(name); it != r.built.end()) return it->second.get();
  auto owned = std::make_unique<Class>(name);
  Class* c = owned.get();
  c->component_ = component;
  c->super_ = find("java.lang.Object");
  c->merge_inherited();
  r.built.emplace(name, std::move(owned));
  return c;
}

}  // namespace korvane::bridge
