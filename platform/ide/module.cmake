target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AddIn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodeModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ide.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Project.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedStateRecord.cpp
)
