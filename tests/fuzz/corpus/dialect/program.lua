local 名字 = "世界"
function 截取(s, a, b) return s:match(a .. "(.-)" .. b) end
print(截取("x<abc>y", "<", ">"))
local t = {名 = 1}
function t:方法(x) return self.名 + x end
print(t:方法(41), t.名)
local n = 0
for i = 1, 10 do if i % 2 == 0 then continue end n = n + i end
print(n, !false, 1 != 2, true && 3, nil || 4)
local f = lambda x, y: x * y
print(f(6, 7))
for _, v in ipairs{1, 2, 3, "x"} do
  switch v
  case 1, 2 print("small", v)
  case 3 print("three")
  default print("other", v)
  end
end
local 空
print(pcall(function() return 空.x end))
print(debug.getlocal(1, 1))
空.y = 1
