pkg_check_modules(FM_GDI_DEPS REQUIRED IMPORTED_TARGET cairo freetype2 libpng)
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Blit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowSurfaces.cpp
)
target_link_libraries(platform PRIVATE PkgConfig::FM_GDI_DEPS)
