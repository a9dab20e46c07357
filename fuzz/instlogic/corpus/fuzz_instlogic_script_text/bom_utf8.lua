print("été")
