-- Building a 30,000-byte string one byte at a time.
local s = ""
for i = 0, 30000 - 1 do s = s .. string.char(97 + i % 26) end
print(#s)
