target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Bstr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClassRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Guid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HResult.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistrationScript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeArray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unknown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Variant.cpp
)
