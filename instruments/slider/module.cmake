# SliderCtrl: sources into fmVI's classes, tests beside them.
target_sources(fmvi_classes PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SliderCtrl.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/slider_tests)
endif()
