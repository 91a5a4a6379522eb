target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Devlib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Phantom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Scenario.cpp
)
