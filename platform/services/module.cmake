target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ErrorService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileHandles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Libraries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MachineRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Random.cpp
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
