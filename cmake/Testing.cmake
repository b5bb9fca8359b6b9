# add_qt_test(<name> SOURCES <files...> LIBS <targets...>)
# Every test runs offscreen with a settings store of its own, so tests never
# touch the user's configuration nor see each other's values, and a broken
# SOFT_ASSERT ends it (FOLIANTA_STRICT_ASSERT).
function(add_qt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FOLIANTA_STRICT_ASSERT=1;XDG_CONFIG_HOME=${home}/config;HOME=${home};TMPDIR=${CMAKE_BINARY_DIR}/testhome/tmp;SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    FIXTURES_REQUIRED testhome)
endfunction()

# One fixture lays out the folders the tests' environment points at.
if(NOT TARGET testhome_setup)
  add_test(NAME testhome_setup
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/testhome/tmp)
  set_tests_properties(testhome_setup PROPERTIES FIXTURES_SETUP testhome)
endif()
