-- Filling and summing a 30,000-element vector 30 times, for LuaJIT
-- (which has no bitwise operators: i % 128 is i & 127 for the counts here).
local v = {}
local sum = 0
for round = 0, 30 - 1 do
  for i = 0, 30000 - 1 do v[i + 1] = i % 128 end
  for i = 0, 30000 - 1 do sum = sum + v[i + 1] end
end
print(sum)
