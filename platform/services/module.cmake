target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DebugOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileHandles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Libraries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MachineRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessSnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Recordset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RuntimeFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Volumes.cpp
)

# The stand-in for started programs (tests copy it into the machine root under the names they need).
add_executable(fmstandin ${CMAKE_CURRENT_LIST_DIR}/standin/Standin.cpp)
fm_target_defaults(fmstandin)

target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Help.cpp)

# HHCTRL.OCX: the HTML Help library programs load from the drivers folder; it hands its calls to libplatform.
add_library(fmhhctrl SHARED ${CMAKE_CURRENT_LIST_DIR}/HelpLibrary.cpp)
fm_target_defaults(fmhhctrl)
set_target_properties(fmhhctrl PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(fmhhctrl PRIVATE platform)
add_custom_command(TARGET fmhhctrl POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/root/drive_c/Windows/System32
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:fmhhctrl>
          ${CMAKE_BINARY_DIR}/root/drive_c/Windows/System32/hhctrl.ocx
  VERBATIM)
