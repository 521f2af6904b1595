-- A loop adding 10 million small integers, for LuaJIT (which has no
-- bitwise operators: i % 8 is i & 7 for the counts here).
local sum = 0
for i = 0, 10000000 - 1 do sum = sum + i % 8 end
print(sum)
