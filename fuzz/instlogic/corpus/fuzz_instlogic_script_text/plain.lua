function install()
  return 0
end
