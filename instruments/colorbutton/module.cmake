# The page colour button, one source for fmVI and for the deliverables whose pages reuse it.
add_library(fmcolorbutton STATIC ${CMAKE_CURRENT_LIST_DIR}/ColorButton.cpp)
fm_target_defaults(fmcolorbutton)
set_target_properties(fmcolorbutton PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(fmcolorbutton PUBLIC platform)
target_link_libraries(fmvi_classes PUBLIC fmcolorbutton)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/colorbutton_tests)
endif()
