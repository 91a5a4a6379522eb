pkg_check_modules(FM_X11 REQUIRED IMPORTED_TARGET x11)
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Presenter.cpp)
target_link_libraries(platform PRIVATE PkgConfig::FM_X11)
