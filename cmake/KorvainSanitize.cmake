# ASan + UBSan over everything we compile, when asked for; the fuzz targets need them too.
if(KORVAIN_SANITIZE OR KORVAIN_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds add coverage to the folders whose parsers are fuzzed (see src/CMakeLists.txt); the
# targets add the fuzzer driver themselves. With KORVAIN_SANITIZE the same build runs the tests.
if(KORVAIN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVAIN_FUZZ needs clang (CXX=clang++)")
endif()
set(KORVAIN_FUZZED_FOLDERS common core/crypto core/web chat notes ou admin calls files)

# lld links a sanitised program several times faster than GNU ld, and there are some hundreds of
# test programs.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_program(KORVAIN_LLD ld.lld)
    if(KORVAIN_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
