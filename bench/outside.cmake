# FFTX's transform against FFTW (benchmark only) and one chunk of the engine's transforms.
if(NOT TARGET PkgConfig::FFTW3)
  pkg_check_modules(FFTW3 QUIET IMPORTED_TARGET fftw3)
endif()
if(TARGET PkgConfig::FFTW3)
  fm_bench(outside_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/OutsideBench.cpp LIBS outside_controls PkgConfig::FFTW3)
endif()
