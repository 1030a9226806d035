do
  local 计数 = 0
  local 表 = {名称 = "x", 值 = 1}
  function 表:加(数) self.值 = self.值 + 数; return self end
  for 索引 = 1, 10 do
    if 索引 % 2 == 0 && 索引 != 4 then continue end
    switch 索引 % 3
    case 0 计数 = 计数 + 1
    case 1, 2 计数 = 计数 + 2
    default 计数 = 0
    end
    表:加(索引)
  end
  local 平方 = lambda 数: 数 * 数
  结果 = !(计数 > 100) || 平方(计数)
end
