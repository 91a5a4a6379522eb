# The trend review window opening a one-hour text trend file and stepping through it.
fm_bench(trend_review_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrendReviewBench.cpp LIBS pulsara_app)
add_dependencies(trend_review_bench pulsara_layouts Nestbay FmCore Wire FmDaq FmMathCtrl fmVI FmSystem FmUICtls
                 FmCommonDialogs OutsideCtls FlGrid VerixFile)
