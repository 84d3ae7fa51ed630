module callcore

go 1.19
