local 名 = 1

if 名 then continue end
