repeat local a = 1 if a then continue end local b = 2 until a
while x do if y then continue end return end
