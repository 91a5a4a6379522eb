# Shared build helpers.

# Warnings as errors for our own code.
set(FM_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)

# fm_target_defaults(<target>): include root, warnings.
function(fm_target_defaults target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${FM_WARNINGS})
endfunction()

# fm_test(<name> SOURCES <files...> [LIBS <libs...>])
# A GoogleTest program registered with CTest. Tests run with a fresh machine root (see testing/).
# With FM_TEST_COST set, its cases carry that CTest cost: a fresh build has no timing record, and the long
# closed-loop runs must start first, not last, to keep a parallel run short.
function(fm_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  fm_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET fmtesting)
    target_link_libraries(${name} PRIVATE fmtesting)
  endif()
  set(cost "")
  if(FM_TEST_COST)
    set(cost COST ${FM_TEST_COST})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "FLOWMESH_BUILD=${CMAKE_BINARY_DIR}" ${cost}
    DISCOVERY_TIMEOUT 60)
endfunction()

# fm_deliverable(<name> SOURCES <files...> [LIBS <libs...>])
# A block deliverable: a shared library that exports the four class-server entries and is loaded by dlopen.
function(fm_deliverable name)
  cmake_parse_arguments(D "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${D_SOURCES})
  fm_target_defaults(${name})
  # Hidden symbols: each library keeps its own statics and object counts; only the entries are exported.
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE platform ${D_LIBS})
  # A library's own entries stay its own even when a program links another deliverable (a test reaching a
  # stand-in's controls), whose entries of the same names would otherwise be found first.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  set_property(GLOBAL APPEND PROPERTY FM_DELIVERABLES ${name})
endfunction()
