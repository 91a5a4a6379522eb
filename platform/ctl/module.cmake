target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontHolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropExchange.cpp
)
