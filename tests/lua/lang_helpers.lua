-- Language helpers: jpairs over platform arrays, script classes over platform classes, and
-- typed tables made by check.
require "import"
local t = require "support.check"

t.case("jpairs visits every element, nulls included", function()
  local jpairs = require "jpairs"
  local seen = {}
  for i, v in jpairs(String { "a", "b", "c" }) do seen[#seen + 1] = i .. "=" .. v end
  t.eq(table.concat(seen, ","), "1=a,2=b,3=c")
  local count = 0
  for _ in jpairs(String {}) do count = count + 1 end
  t.eq(count, 0, "an empty array")
  local arr = Object { 1, 2, 3 }
  arr[1] = nil
  local got = {}
  for i, v in jpairs(arr) do got[i] = tostring(v) end
  t.same(got, { "1", "nil", "3" }, "a null element does not end the loop")
end)

t.case("class: fields, methods, overrides and the object's own members", function()
  local class = require "modules.class"
  t.eq(class, _G.class)
  t.eq(type(_NIL), "table")
  local List = class {
    extends = ArrayList,
    name = "MyList",
    static = { VERSION = 2 },
    fields = { label = "none", spare = _NIL },
    methods = { describe = function(self, prefix) return prefix .. self.label .. "/" .. self.size() end },
    overrides = { add = function(self, super, v) return super(v .. "!") end },
    init = function(self) self.label = "init" end,
  }
  t.eq(tostring(List), "class MyList")
  t.eq(List.VERSION, 2)
  t.eq(List.getName(), "java.util.ArrayList", "missing static keys come from the base class")
  local l = List()
  t.eq(l.label, "init", "init ran")
  t.eq(l.spare, nil, "_NIL reads as nothing")
  l.add("x")
  t.eq(l.get(0), "x!", "the override wraps the platform method")
  t.eq(l.describe("> "), "> init/1")
  l.spare = nil
  t.eq(rawequal(l.spare, nil), true)
  l.spare = 5
  t.eq(l.spare, 5)
  t.eq(tostring(l), "MyList", "a text form without '@' or braces leaves the name only")
  -- the first balanced part in braces of the platform text ("[...]" for a list)
  for _, c in ipairs {
    { { "{a{b}c}" }, "Braced{a{b}c}" },
    { { "{", "x}" }, "Braced{, x}" },
    { { "{{a}" }, "Braced{a}" },
    { { "{" }, "Braced" },
  } do
    local item = class { extends = ArrayList, name = "Braced" }()
    for _, v in ipairs(c[1]) do item.add(v) end
    t.eq(tostring(item), c[2], table.concat(c[1], ","))
  end
  local Thing = class { name = "Thing" }
  t.ok(tostring(Thing()):find("^Thing@%x+$"), tostring(Thing()))
  t.ok(bridge.instanceof(l, ArrayList), "still a platform object")
  local other = ArrayList()
  other.add(l)
  t.eq(rawequal(other.get(0), l), true, "comes back from Java as the same object")
  t.eq(other.get(0).describe("again "), "again init/1", "keeps its behaviour")
end)

t.case("class: constructors, adoption and the base's text form", function()
  local class = require "modules.class"
  local Plain = class { extends = ArrayList }
  t.eq(tostring(Plain), "class java.util.ArrayList")
  t.ok(tostring(class {}()):find("^java%.lang%.Object@%x+$"), "the base's text without 'class '")
  local existing = ArrayList()
  existing.add(1)
  local Wrap = class { extends = ArrayList, fields = { tag = "w" } }
  local w = Wrap { existing }
  t.eq(rawequal(w, existing), true, "adopts the object given in a table")
  t.eq(w.tag, "w")
  t.eq(w.size(), 1)
  local made = {}
  local Sized = class {
    extends = ArrayList,
    constructor = function(super, n) made[#made + 1] = n return super() end,
  }
  Sized(3)
  t.eq(made[1], 3, "the constructor gets super and the arguments")
  local Defaulted = class { constructor = function() end }
  t.ok(bridge.instanceof(Defaulted(), Object), "nothing from the constructor: the base is constructed")
  t.raises("no field or setter 'undeclared'", function() local x = Wrap() x.undeclared = 1 end)
end)

t.case("check: typed variables, finals and bindings", function()
  require "check"
  local e = {}
  check(e)
  e.x = 1
  e.x = 2
  t.eq(e.x, 2)
  local err = t.raises('type error "x",a (number expected, got string)', function() e.x = "a" end)
  t.ok(err:find("lang_helpers%.lua:%d+: type error"), "at the assignment's line: " .. err)
  t.raises('type error "x",nil (number expected, got nil)', function() e.x = nil end)
  t.eq(rawget(e, "x"), nil, "kept outside the table")
  final(e, "k", "string")
  e.k = "once"
  t.raises('"k" is final,value=once', function() e.k = "twice" end)
  new(e, "n", "number", "not a number")
  t.eq(e.n, "not a number", "new does not compare the value with the type")
  final(e, "x")
  t.raises('"x" is final,value=2', function() e.x = 3 end)
  t.raises('"y" no type', new, e, "y")
  t.raises("can not new value a b c", new, {}, "a", "b", "c")
  t.raises("can not final value a nil nil", final, {}, "a")
  t.raises("can not reg then table", reg, {}, {}, "a", "b")
  t.raises("can not unreg then table", unreg, {}, "a")
  local target = {}
  reg(e, target, "bound", "field")
  e.bound = 7
  t.eq(target.field, 7, "a binding writes the target's field")
  t.eq(e.bound, 7)
  unreg(e, "bound")
  e.bound = "free"
  t.eq(e.bound, "free", "after unreg the name is a new variable")
  uncheck(e)
  e.x = "anything"
  t.eq(rawget(e, "x"), "anything", "unchecked tables are plain again")
end)

t.case("a checked global table still resolves classes by short name", function()
  require "check"
  check(_G)
  t.eq(HashMap, bridge.bindClass("java.util.HashMap"))
  typed_global = 1
  t.raises("type error", function() typed_global = {} end)
  uncheck(_G)
  t.eq(LinkedNoSuch, nil)
end)

t.done()
