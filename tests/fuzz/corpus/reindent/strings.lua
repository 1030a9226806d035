function f()
  return [[
  x]] .. "a\
 b"
end
