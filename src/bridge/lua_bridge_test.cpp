// The bridge's Lua side: value conversion both ways, overload choice by argument count and
// types, properties, chaining, arrays, listeners and Java exceptions as script errors.
#include "bridge/lua_bridge.hpp"

#include <gtest/gtest.h>

#include "bridge/array.hpp"
#include "bridge/declare.hpp"
#include "bridge/invoke.hpp"

namespace korvane::bridge {
namespace {

// Runs short Lua scripts against Java classes declared here and compares what comes back as text.
// Probe is the object under test: its take overloads write the chosen parameter type into last,
// and scripts read that back through getLast. The declarations come first, then the fixture, which
// opens an interpreter, installs the bridge and binds Probe before a test body starts. Run and
// Eval hand script errors back as strings, so failures are tested by searching for a fragment. The
// first and last tests use the C++ side directly, without an interpreter.
class Probe : public Object {
 public:
  static constexpr const char* kJavaName = "test.Probe";
  std::string last;
  int32_t count = 0;
  std::string label;
  Ref listener;
};

// Has no C++ type behind it, since scripts supply the implementation; the '$' in the name makes it
// reachable as Probe.Callback.
const Declare<> kCallback("test.Probe$Callback", [](auto& c) {
  c.interface_class();
  c.add_abstract("onEvent", {"java.lang.String"}, "java.lang.String");
});

const Declare<Probe> kProbe("test.Probe", [](auto& c) {
  c.template constructor<>();
  c.constructor([](int32_t n) {
    auto p = make<Probe>();
    p->count = n;
    return p;
  });
  c.method("take", [](Probe& p, int32_t) { p.last = "int"; });
  c.method("take", [](Probe& p, int64_t, int64_t) { p.last = "long,long"; });
  c.method("take", [](Probe& p, double) { p.last = "double"; });
  c.method("take", [](Probe& p, std::string) { p.last = "String"; });
  c.method("take", [](Probe& p, bool) { p.last = "boolean"; });
  c.method("take", [](Probe& p, Value) { p.last = "Object"; });
  c.method("take", [](Probe& p, std::shared_ptr<Probe>) { p.last = "Probe"; });
  c.method("takeText", [](Probe& p, CharSequence s) { p.last = s.text; });
  c.method("getLast", [](Probe& p) { return p.last; });
  c.method("getLabel", [](Probe& p) { return p.label; });
  c.method("setLabel", [](Probe& p, std::string s) { p.label = std::move(s); });
  c.method("isReady", [](Probe&) { return true; });
  // Returns nothing, so the script gets the object itself back and can chain calls.
  c.method("bump", [](Probe& p) { ++p.count; });
  // The declared type "int[]" lets a script pass a plain table, which arrives here as a JavaArray;
  // {1, 2, 3} gives 6.
  c.method("sum", [](Probe&, Java<"int[]", Ref> arr) {
    int64_t s = 0;
    for (const Value& v : std::dynamic_pointer_cast<JavaArray>(arr.value)->items()) s += v.as_integer();
    return s;
  });
  // Naming the interface as the parameter type is what turns a Lua function or table into a
  // listener; the set prefix also makes it the property callback.
  c.method("setCallback", [](Probe& p, Java<"test.Probe$Callback"> cb) { p.listener = cb.value; });
  c.method("fire", [](Probe& p, std::string arg) { return call(p.listener, "onEvent", {Value(arg)}); });
  // The return type has to be written out: the body only throws, so it would otherwise be deduced
  // as void.
  c.method("fail", [](Probe&) -> int32_t { throw_java("java.lang.IllegalStateException", "broken"); });
  c.field("count", &Probe::count);
  c.constant("LIMIT", Value(int64_t{7}));
});

// A class whose declaration makes an object of itself (a constant), and one that is only a
// member's parameter type: neither is built until it is used.
class SelfConstant : public Object {
 public:
  static constexpr const char* kJavaName = "test.SelfConstant";
};

const Declare<SelfConstant> kSelfConstant("test.SelfConstant", [](auto& c) {
  c.template constructor<>();
  // Runs while the class is still being built, so make has to cope with a class whose declaration
  // has not finished.
  c.constant("EMPTY", Value(make<SelfConstant>()));
});

class Parameter : public Object {
 public:
  static constexpr const char* kJavaName = "test.Parameter";
};

const Declare<Parameter> kParameter("test.Parameter", [](auto& c) { c.template constructor<>(); });

const Declare<> kTakesParameter("test.TakesParameter", [](auto& c) {
  c.static_method("which", [](std::shared_ptr<Parameter>) { return std::string("Parameter"); });
  c.static_method("which", [](std::string) { return std::string("String"); });
});

TEST(BridgeClasses, AClassIsBuiltWhenFirstUsedEvenFromItsOwnDeclaration) {
  auto obj = make<SelfConstant>();  // builds the class, whose declaration makes one too
  ASSERT_NE(obj->java_class(), nullptr);
  EXPECT_EQ(obj->java_class()->name(), "test.SelfConstant");
  EXPECT_EQ(obj->java_class(), ClassRegistry::find("test.SelfConstant"));
}

class BridgeLua : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    lua::open(L);
    // Needs the global bridge, so it must follow lua::open.
    Run("Probe = bridge.bindClass('test.Probe')");
  }
  void TearDown() override { lua_close(L); }

  // Runs code; returns the error message, or "" on success.
  std::string Run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == LUA_OK) return "";
    // Copied before the pop, because Lua owns the text and may free it once it is off the stack.
    std::string msg = lua_tostring(L, -1);
    lua_pop(L, 1);
    return msg;
  }
  // Evaluates an expression to its string form.
  std::string Eval(const std::string& expr) {
    // expr must be a single expression; tests that need statements wrap them in a function called
    // on the spot. tostring makes a nil result come back as "nil".
    std::string err = Run("__r = tostring(" + expr + ")");
    if (!err.empty()) return "error: " + err;
    lua_getglobal(L, "__r");
    std::string r = lua_tostring(L, -1);
    lua_pop(L, 1);
    return r;
  }
  lua_State* L = nullptr;
};

TEST_F(BridgeLua, OverloadChosenByCountAndType) {
  struct Case {
    const char* args;
    const char* chosen;
  } cases[] = {
      {"1", "int"},          {"1.5", "double"},       {"'x'", "String"},
      {"true", "boolean"},   {"1, 2", "long,long"},   {"Probe()", "Probe"},
      {"{}", "Object"},      {"nil", "String"},       {"bridge.bindClass('test.Probe')", "Object"},
  };
  // The integer 1 also fits double and Object, but int is exact. nil fits the reference types, and
  // String has to win over Object and Probe.
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(std::string("(function() local p = Probe(); p.take(") + c.args + "); return p.getLast() end)()"),
              c.chosen)
        << c.args;
  }
  EXPECT_NE(Eval("Probe().take(1, 2, 3)").find("no overload of test.Probe.take takes (number, number, number)"),
            std::string::npos);
}

TEST_F(BridgeLua, ColonCallsDropTheObject) {
  EXPECT_EQ(Eval("(function() local p = Probe(); p:take('s'); return p:getLast() end)()"), "String");
  // p:getLast() and p.take(p) both pass just the object. getLast has no parameter for it, so it is
  // dropped; take has a Probe overload, so here it stays an argument.
  EXPECT_EQ(Eval("(function() local p = Probe(); p.take(p); return p.getLast() end)()"), "Probe");
}

TEST_F(BridgeLua, PropertiesFieldsAndChaining) {
  // label has no field declared, so the write goes through setLabel and the read through getLabel;
  // ready below finds isReady the same way.
  EXPECT_EQ(Eval("(function() local p = Probe(); p.label = 'hi'; return p.label end)()"), "hi");
  EXPECT_EQ(Eval("Probe().ready"), "true");
  EXPECT_EQ(Eval("Probe(5).count"), "5");
  EXPECT_EQ(Eval("(function() local p = Probe(); p.count = 41; return p.bump().count end)()"), "42");
  EXPECT_EQ(Eval("Probe().bump().bump().count"), "2");
  EXPECT_EQ(Eval("Probe.LIMIT"), "7");
  EXPECT_NE(Eval("Probe().nothing").find("no field or method 'nothing' in test.Probe"), std::string::npos);
  EXPECT_NE(Run("Probe().nothing = 1").find("no field or setter 'nothing' in test.Probe"), std::string::npos);
}

TEST_F(BridgeLua, NumbersAndTextConvert) {
  // 3.0 is a Lua float, and its subtype decides, although the value would fit an int.
  EXPECT_EQ(Eval("(function() local p = Probe(); p.take(3.0); return p.getLast() end)()"), "double");
  EXPECT_EQ(Eval("math.type(Probe(2).count)"), "integer");
  EXPECT_EQ(Eval("Probe(2.9).count"), "2");    // cut towards zero, as Number.intValue does
  EXPECT_EQ(Eval("Probe(-2.9).count"), "-2");
  // Out of int's range means no fit, not a clamped value.
  EXPECT_NE(Eval("Probe(1e300)").find("no overload of test.Probe takes (number)"), std::string::npos);
  EXPECT_EQ(Eval("(function() local p = Probe(); p.takeText('abc'); return p.last end)()"), "abc");
  // An object given for a CharSequence arrives as its to_string text; the digits after '@' come
  // from its address, so only the start is matched.
  EXPECT_EQ(Eval("(function() local p = Probe(); p.takeText(Probe()); return p.last:match('^test%.Probe@') ~= nil end)()"),
            "true");
  EXPECT_NE(Run("Probe().count = 'x'").find("bad value (string) for field test.Probe.count"), std::string::npos);
}

TEST_F(BridgeLua, ArraysAreZeroBasedWithLength) {
  Run("Int = bridge.bindClass('int'); S = bridge.bindClass('java.lang.String')");
  EXPECT_EQ(Eval("Probe().sum({1, 2, 3})"), "6");
  EXPECT_EQ(Eval("Probe().sum(Int{4, 5})"), "9");
  EXPECT_EQ(Eval("#S{'a', 'b'}"), "2");
  EXPECT_EQ(Eval("S{'a', 'b'}[0] .. S{'a', 'b'}[1]"), "ab");
  EXPECT_NE(Eval("S{'a'}[1]").find("java.lang.ArrayIndexOutOfBoundsException: length=1; index=1"), std::string::npos);
  // The message counts in the Lua table's positions, from 1, unlike the array's own index.
  EXPECT_NE(Eval("Int{'x'}").find("bad element #1 (string) for an array of int"), std::string::npos);
  EXPECT_EQ(Eval("(function() local a = S{'a'}; a[0] = 'z'; return a[0] end)()"), "z");
  EXPECT_EQ(Eval("#bridge.astable(S{'a', 'b', 'c'})"), "3");
}

TEST_F(BridgeLua, ListenersFromFunctionsAndTables) {
  EXPECT_EQ(Eval("(function() local p = Probe(); p.setCallback(function(s) return s .. '!' end); return p.fire('a') end)()"),
            "a!");
  EXPECT_EQ(Eval("(function() local p = Probe(); p.callback = {onEvent = function(s) return '<' .. s .. '>' end}; return p.fire('b') end)()"),
            "<b>");
  // A table without the method is still accepted as a listener; the call then yields null, which
  // reads as nil.
  EXPECT_EQ(Eval("(function() local p = Probe(); p.setCallback({}); return p.fire('c') end)()"), "nil");
  Run("CB = bridge.bindClass('test.Probe$Callback')");
  EXPECT_EQ(Eval("bridge.instanceof(CB(function() end), CB)"), "true");
  EXPECT_EQ(Eval("bridge.instanceof(Probe(), CB)"), "false");
  // an error in a listener reaches the caller with its own text
  EXPECT_NE(Run("local p = Probe(); p.setCallback(function() error('inner failure') end); p.fire('x')").find("inner failure"),
            std::string::npos);
}

TEST_F(BridgeLua, JavaExceptionsAndMissingClassesRaise) {
  EXPECT_NE(Eval("Probe().fail()").find("java.lang.IllegalStateException: broken"), std::string::npos);
  EXPECT_NE(Eval("bridge.bindClass('no.Such')").find("java.lang.ClassNotFoundException: no.Such"), std::string::npos);
  EXPECT_NE(Eval("bridge.bindClass('test.Probe$Callback')()").find("interface test.Probe$Callback cannot be instantiated"),
            std::string::npos);
}

TEST_F(BridgeLua, AParameterClassFoundOnFirstUseChoosesTheOverload) {
  // test.Parameter is named only as a parameter type until the script makes one.
  EXPECT_EQ(Run("T = bridge.bindClass('test.TakesParameter')"), "");
  // The argument is evaluated before the call, so test.Parameter is built after T was bound and
  // must still match the overload's parameter type.
  EXPECT_EQ(Eval("T.which(bridge.bindClass('test.Parameter')())"), "Parameter");
  EXPECT_EQ(Eval("T.which('x')"), "String");
}

TEST_F(BridgeLua, IdentityAndClassValues) {
  // rawequal bypasses __eq, so this demands the very same userdata, not just an equal one.
  EXPECT_EQ(Eval("(function() local p = Probe(); p.label = 'x'; return rawequal(p.getClass(), Probe) end)()"), "true");
  EXPECT_EQ(Eval("Probe.getName()"), "test.Probe");
  EXPECT_EQ(Eval("bridge.bindClass('test.Probe$Callback')"), "interface test.Probe$Callback");
  EXPECT_EQ(Eval("Probe.Callback"), "interface test.Probe$Callback");
  EXPECT_EQ(Eval("(function() local p = Probe(); local q = p.bump(); return rawequal(p, q) end)()"), "true");
}

TEST(BridgeValues, CostsPreferExactTypes) {
  // 0 is an exact match, larger costs fit less well and -1 is no fit.
  EXPECT_EQ(value_cost(Value(int64_t{1}), TypeRef::parse("int")), 0);
  EXPECT_LT(value_cost(Value(int64_t{1}), TypeRef::parse("double")), value_cost(Value(int64_t{1}), TypeRef::parse("java.lang.Object")));
  // Unlike Probe(2.9) from a script, a C++ value with a fraction does not fit an int.
  EXPECT_EQ(value_cost(Value(0.5), TypeRef::parse("int")), -1);
  EXPECT_EQ(value_cost(Value(), TypeRef::parse("int")), -1);
  EXPECT_EQ(value_cost(Value(), TypeRef::parse("java.lang.String")), 1);
  EXPECT_EQ(java_double_text(3.5), "3.5");
  EXPECT_EQ(java_double_text(1.0), "1.0");
  EXPECT_EQ(java_double_text(1e10), "1.0E10");
  EXPECT_EQ(java_double_text(0.1), "0.1");
}

}  // namespace
}  // namespace korvane::bridge
