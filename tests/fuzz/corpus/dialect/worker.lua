local 列表 = ...
for i = 1, 4 do
  if i % 2 == 0 then continue end
  列表.add("odd " .. i)
end
