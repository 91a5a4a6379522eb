# The toggle switch, LED and bar meter: sources into fmVI's classes, tests beside them.
target_sources(fmvi_classes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ToggleSwitchCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BarMeterCtrl.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/switches_tests)
endif()
