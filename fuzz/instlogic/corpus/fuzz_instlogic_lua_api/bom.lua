function Main() return Enumerators and 1 or 0 end
