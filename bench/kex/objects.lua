-- 1,000,000 short-lived objects.
local Point = {}
Point.__index = Point
function Point.new(a, b) return setmetatable({x = a, y = b}, Point) end
local sum = 0
for i = 0, 1000000 - 1 do
  local p = Point.new(i, 1)
  sum = sum + (i & 1)
end
print(sum)
