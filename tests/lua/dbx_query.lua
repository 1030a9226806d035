-- db-query: query objects over a database's members, their filters and limits, and the
-- expressions of Exp, each checked on a table of tested values.
local t = require "support.check"
local u = require "fixtures.dbx.util"
local db = require "db"
require("db-type").bind(db)
require("db-query").bind(db)
local Exp = db.Exp

local function names(results)
  local out = {}
  for i, m in ipairs(results) do out[i] = m.name end
  return table.concat(out, ",")
end

t.case("find, findone, map, skip and reset share the query's iterator", function()
  local d = u.fresh(db, "dbx_query_find", {can_each = true})
  d:set("a", 1):set("b", 2):set("c", 1.0):set("d", 3):set("e", 1)
  local q = d:query():value(1)
  local it = q:find(2)
  local r1, r2 = it(), it()
  t.eq(r1.name, "a"); t.eq(r1.value, 1); t.eq(r2.name, "c"); t.eq(math.type(r2.value), "float")
  t.eq(it(), nil, "the limit is reached")
  local it2 = q:find(2)
  t.eq(it2().name, "e"); t.eq(it2(), nil); t.eq(it2(), nil)
  t.eq(q:findone(), nil); t.eq(q:findone(), nil)
  t.eq(q:reset(), q)
  t.eq(q:findone().name, "a")
  t.eq(names(q:map()), "c,e")
  t.eq(names(q:reset():map(2)), "a,c")
  -- skip(n) consumes n results; without n, one
  t.eq(names(q:reset():skip():map()), "c,e")
  t.eq(names(q:reset():skip(2):map()), "e")
  t.eq(names(q:reset():skip(0):map()), "a,c,e")
  t.eq(names(q:reset():skip(9):map()), "")
  -- results are member address objects; without a value filter there is no value
  local all = d:query():findone()
  t.ok(getmetatable(all) == db.TYPE_ADDR); t.eq(all.value, nil)
  t.eq(d:get(all), 1)
  -- filters are taken when find is called
  local q2 = d:query():key("b")
  local it3 = q2:find()
  q2:key("d")
  t.eq(it3().name, "b")
  t.eq(q2:reset():findone().name, "d")
  t.ok(q2.Exp == Exp and d.Exp == Exp, "Exp reachable from queries and databases")
end)

t.case("key filters see real names", function()
  local d = u.fresh(db, "dbx_query_keys", {can_each = true})
  d:set(5, "int"):set("5", "text"):set("x", "y")
  t.eq(#d:query():key(5):map(), 1)
  t.eq(d:query():key(5):findone().name, "5")
  t.eq(d:get(d:query():key(5):findone()), "int")
  t.eq(#d:query():key(Exp.ALL):map(), 3)
  t.eq(#d:query():key(Exp.ALL()):map(), 0, "true as a plain filter equals no name")
  t.eq(#d:query():key(Exp.TYPE.STRING):map(), 2)
  local sub = d:set("sub", db.TYPE_DB{}):get("sub")
  sub:set(5, "a"):set("5", "b")
  t.eq(#sub:query():key(5):map(), 1, "in a sub-database 5 and \"5\" are one member")
  t.raises("Orvex::each::该数据库未开启遍历！", function() u.fresh(db, "dbx_query_off"):query() end)
end)

t.case("the expressions of Exp", function()
  local d = u.fresh(db, "dbx_query_exp", {can_each = true})
  local sub = d:set("s", db.TYPE_DB{a = 1, b = "two", c = {}}):get("s")
  local empty_sub = d:set("e", db.TYPE_DB{}):get("e")
  local f = function() end
  local tab = {1, "x", k = 2}
  local cases = {  -- predicate, {tested value, expected}...
    {Exp.ALL, {nil, true}, {0, true}},
    {Exp.EQ(1), {1, true}, {1.0, true}, {"1", false}},
    {Exp.EQ(tab), {tab, true}, {{1, "x", k = 2}, false}},
    {Exp.NE(1), {2, true}, {1.0, false}},
    {Exp.NOT(Exp.EQ(1)), {1, false}, {2, true}},
    {Exp.AND(Exp.GT(1), Exp.LT(5)), {3, true}, {5, false}},
    {Exp.AND{Exp.GT(1), Exp.LT(5)}, {3, true}, {0, false}},
    {Exp.AND{}, {0, true}}, {Exp.OR{}, {0, false}},
    {Exp.OR(Exp.EQ("a"), Exp.EQ("b")), {"b", true}, {"c", false}},
    {Exp.REQ("^a%d+$"), {"a12", true}, {"a1b", false}, {12, false}},
    {Exp.LT("b"), {"a", true}, {"b", false}, {1, false}},
    {Exp.LTE(2), {2, true}, {2.5, false}, {"1", false}},
    {Exp.GT(2), {2.5, true}, {2, false}},
    {Exp.GTE("b"), {"b", true}, {"a", false}},
    {Exp.RANGE(1, 3), {1, true}, {3, true}, {3.5, false}, {"2", false}},
    {Exp.RANGE("a", "c"), {"b", true}, {"d", false}},
    {Exp.IN("hello"), {"ell", true}, {"x", false}, {1, false}},
    {Exp.IN({1, "a", nil, 4}), {"a", true}, {1.0, true}, {4, false}},
    {Exp.NIN("hello"), {"x", true}, {"ell", false}, {1, true}},
    {Exp.NIN({1, 2}), {3, true}, {2, false}},
    {Exp.CONTAIN("ll"), {"hello", true}, {"ho", false}, {{"ll"}, true}, {5, false}},
    {Exp.CONTAIN(1), {{2, 1}, true}, {{}, false}, {sub, true}, {"1", false}},
    {Exp.CONTAIN("two"), {sub, true}},
    {Exp.NO_CONTAIN("ll"), {"ho", true}, {"hello", false}, {{"ll"}, false}, {5, false}},
    {Exp.NO_CONTAIN(1), {"abc", true}, {{2}, true}, {sub, false}},
    {Exp.SIZE(0), {"", true}, {{}, true}, {0, false}, {empty_sub, true}, {sub, false}},
    {Exp.SIZE(3), {"abc", true}, {tab, true}, {sub, true}},
    {Exp.SIZE(Exp.GT(2)), {"abc", true}, {"ab", false}},
    {Exp.TYPE.DB, {sub, true}, {{}, false}},
    {Exp.TYPE.TABLE, {{}, true}, {sub, false}},
    {Exp.TYPE.INTEGER, {1, true}, {1.0, false}},
    {Exp.TYPE.NUMBER, {1, true}, {1.5, true}, {"1", false}},
    {Exp.TYPE.FUNCTION, {f, true}}, {Exp.TYPE.NIL, {nil, true}},
    {Exp.TYPE.BOOLEAN, {false, true}}, {Exp.TYPE.STRING, {"", true}},
    {Exp.TABLE{a = 1, b = 2}, {{a = 1, b = 2, c = 3}, true}, {{a = 1}, false}, {sub, false}},
    {Exp.TABLE({a = 1, b = 2}, true), {{a = 1}, true}, {{c = 1}, false}},
    {Exp.TABLE{[Exp.TYPE.NUMBER] = Exp.GT(0)}, {{1, 2}, true}, {{1, -2}, false}, {{}, true}},
    {Exp.TABLE{[Exp.EQ("zz")] = 1}, {{a = 2}, true}},
    {Exp.TABLE({[Exp.EQ("zz")] = 1}, true), {{a = 2}, false}},
    {Exp.TABLE(function(v) return v.ok end), {{ok = "yes"}, "yes"}, {{}, nil}},
    {Exp.DB{a = 1, b = "two"}, {sub, true}, {{a = 1, b = "two"}, false}},
    {Exp.DB{a = 2}, {sub, false}},
    {Exp.DB({a = 2, b = Exp.TYPE.STRING}, true), {sub, true}},
    {Exp.DB{[Exp.REQ("^[ab]$")] = Exp.NE(nil)}, {sub, true}, {empty_sub, true}},
    {Exp.DB({[Exp.EQ("c")] = Exp.TYPE.TABLE}, true), {sub, true}, {empty_sub, false}},
  }
  for i, c in ipairs(cases) do
    for j = 2, #c do
      t.eq(c[1](c[j][1]), c[j][2], "case " .. i .. "." .. (j - 1))
    end
  end
  -- AND and OR need several predicates or one array of them, checked when first used
  local single = Exp.AND(Exp.ALL)
  t.raises("db-query::AND::参数必须是多个谓词或谓词数组！", single, 1)
  t.raises("db-query::OR::参数必须是多个谓词或谓词数组！", Exp.OR(), 1)
  -- tests that walk a database need its iteration
  local plain = u.fresh(db, "dbx_query_noeach")
  local no_each = plain:set("s", db.TYPE_DB{a = 1}):get("s")
  for _, p in ipairs{Exp.CONTAIN(1), Exp.NO_CONTAIN(1), Exp.SIZE(1), Exp.DB{[Exp.ALL] = 1}} do
    t.raises("Orvex::each::该数据库未开启遍历！", p, no_each)
  end
  t.eq(Exp.DB{a = 1}(no_each), true, "plain keys read members with get")
end)

t.case("queries with expressions, and Exp.bind", function()
  local d = u.fresh(db, "dbx_query_values", {can_each = true})
  for i = 1, 20 do d:set("k" .. i, i % 2 == 0 and {n = i} or i) end
  local evens = d:query():value(Exp.TABLE{n = Exp.GT(10)}):map()
  t.eq(names(evens), "k12,k14,k16,k18,k20")
  t.eq(evens[1].value.n, 12)
  local env = {}
  t.eq(Exp.bind(env), Exp)
  for _, name in ipairs{"ALL", "EQ", "TYPE", "TABLE", "DB", "bind", "NO_CONTAIN", "RANGE"} do
    t.eq(env[name], Exp[name], name)
  end
  Exp.bind()
  t.eq(RANGE, Exp.RANGE)  -- luacheck: ignore
  local odd_small = d:query():key(REQ("^k1%d$")):value(AND(TYPE.INTEGER, RANGE(11, 15))):map()  -- luacheck: ignore
  t.eq(names(odd_small), "k11,k13,k15")
end)

t.done()
