do
	local t = {
'}', "{", 'a\z
   b'}
end