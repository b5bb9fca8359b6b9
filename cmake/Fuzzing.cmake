# The libFuzzer build (FOLIANTA_FUZZ=ON, scripts/fuzz.sh): clang compiles
# every library the fuzz targets call with the fuzzer's coverage and the
# address and undefined-behaviour sanitizers; only the targets link the
# fuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "FOLIANTA_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()
set(fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${fuzz_sanitizers})
add_link_options(${fuzz_sanitizers})

# add_fuzz_target(<name> LIBS <targets...>): tests/fuzz/<name>.cpp.
function(add_fuzz_target name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
