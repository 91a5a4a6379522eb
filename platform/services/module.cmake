target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ErrorService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MachineRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFiles.cpp
)
