module barepion

go 1.19
