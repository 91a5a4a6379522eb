# The scope with its axis and scale objects: sources into fmVI's classes, tests beside them.
target_sources(fmvi_classes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ScopePlots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScopeGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScopePainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AxisObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScopeModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScopeCtrl.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/scope_tests)
endif()
