-- 1,000,000 method sends.
local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({count = 0}, Counter) end
function Counter:bump(n) self.count = self.count + n; return self.count end
local c = Counter.new()
for i = 0, 1000000 - 1 do c:bump(1) end
print(c:bump(0))
