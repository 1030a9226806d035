-- a module written in the dialect, under a UTF-8 file name
local 模块 = {}
function 模块.加(a, b) return a + b end
function 模块:名() return self ~= nil && "模块" end
return 模块
