local 名字 = 1
截取(名字, "<", ">")
t.名 = 1; local o = {名 = 2, x = 3}
o:方法(1, 2)
o:方法 "s"
if !a && b || c != d then print(1) end
for i = 1, 10 do if i % 2 == 0 then continue end print(i) end
repeat local x = 1 if x then continue end local y = 2 until x
switch v case 1, 2 print("a") case 3 print("b") default print("c") end
local f = lambda x, y : x + y
local g = lambda : 42
function 名.a:方法(q) return self end
local function 本地(参数) return 参数 end
::标签:: goto 标签
