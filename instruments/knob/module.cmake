# KnobCtrl: sources into fmVI's classes, tests beside them.
target_sources(fmvi_classes PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KnobCtrl.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/knob_tests)
endif()
