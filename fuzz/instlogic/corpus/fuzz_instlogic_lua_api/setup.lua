function Main(mode, target)
  local folder = Hji_SolveInHalFolder("<TARGETDIR>\\bin")
  if Hji_IsOSNewerThan(6, 1) then Hji_SetVariableValue("NEWOS", "1") end
  local ok = HalIn:CopyFile("a.txt", "b.txt", false)
  local state = Hji_QueryProductState("{00000000-0000-0000-0000-000000000000}")
  local code = Hji_ServiceQueryStatus("halcyra")
  local lang = Hji_FormatLanguage("d")
  return tostring(ok) .. ";" .. tostring(state), string.format("%s %s", tostring(code), tostring(lang))
end
