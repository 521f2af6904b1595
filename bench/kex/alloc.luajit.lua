-- Binary trees, for LuaJIT (which has no shift operator: 2 ^ k is
-- 1 << k): a tree of depth 16 kept alive while trees of depth 4 to 16
-- are built and walked, each many times (about 650,000 nodes made, the
-- live data reaching 260,000 nodes at once).
local function make(d)
  if d == 0 then return {} end
  return {make(d - 1), make(d - 1)}
end
local function check(t)
  if t[1] then return 1 + check(t[1]) + check(t[2]) end
  return 1
end
local keep = make(16)
local sum = 0
for d = 4, 16, 4 do
  local n = 2 ^ (16 - d)
  for i = 1, n do sum = sum + check(make(d)) end
end
print(sum + check(keep))
