target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyBag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Stream.cpp
)
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PropertyFrame.cpp)
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ControlHost.cpp)
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Modal.cpp)
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DragDrop.cpp)
