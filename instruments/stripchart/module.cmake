# StripChartCtrl: sources into fmVI's classes, tests beside them.
target_sources(fmvi_classes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StripChartCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TraceHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StripChartPicture.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/stripchart_tests)
endif()
