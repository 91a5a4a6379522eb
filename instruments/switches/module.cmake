# The toggle switch, LED and bar meter: sources into fmVI's classes, tests beside them. The pictures are apart
# from the control classes so they can be drawn and tested without a container.
target_sources(fmvi_classes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ToggleSwitchCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BarMeterCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwitchSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScaleTicks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToggleSwitchPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BarMeterPicture.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/switches_tests)
endif()
