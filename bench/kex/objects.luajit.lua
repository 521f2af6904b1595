-- 1,000,000 short-lived objects, for LuaJIT (which has no bitwise
-- operators: i % 2 is i & 1 for the counts here).
local Point = {}
Point.__index = Point
function Point.new(a, b) return setmetatable({x = a, y = b}, Point) end
local sum = 0
for i = 0, 1000000 - 1 do
  local p = Point.new(i, 1)
  sum = sum + i % 2
end
print(sum)
