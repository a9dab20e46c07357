local t = {}
for i = 1, 100 do t[#t + 1] = string.rep("x", i) end
function Main(a, b)
  local s = table.concat(t, ",")
  if Hji_HasMadeChanges() then error("changed") end
  return #s, Hji_GetRedistLastError()
end
