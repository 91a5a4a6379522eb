fm_bench(forms_screen_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormsScreenBench.cpp LIBS platform)
