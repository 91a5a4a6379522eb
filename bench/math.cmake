# The math blocks' computations: the FIR filter against a plain direct-form loop, the real FFT against a naive
# DFT and, when the library is there, against FFTW (single precision; only here, never in the blocks).
if(NOT TARGET PkgConfig::FFTW3F)
  pkg_check_modules(FFTW3F QUIET IMPORTED_TARGET fftw3f)
endif()
set(fm_math_bench_libs fmmathcore)
if(TARGET PkgConfig::FFTW3F)
  list(APPEND fm_math_bench_libs PkgConfig::FFTW3F)
endif()
fm_bench(math_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MathBench.cpp LIBS ${fm_math_bench_libs})
if(TARGET PkgConfig::FFTW3F)
  target_compile_definitions(math_bench PRIVATE FM_BENCH_FFTW=1)
endif()
