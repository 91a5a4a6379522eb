# The waveform browser's fixed-point FFT and chirp-z DFT against a plain double-precision radix-2 FFT and,
# when the library is there, FFTW (benchmark only).
if(NOT TARGET PkgConfig::FFTW3)
  pkg_check_modules(FFTW3 QUIET IMPORTED_TARGET fftw3)
endif()
set(fm_transform_bench_libs kxtransform)
if(TARGET PkgConfig::FFTW3)
  list(APPEND fm_transform_bench_libs PkgConfig::FFTW3)
endif()
fm_bench(transform_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransformBench.cpp LIBS ${fm_transform_bench_libs})
if(TARGET PkgConfig::FFTW3)
  target_compile_definitions(transform_bench PRIVATE FM_BENCH_FFTW=1)
endif()
