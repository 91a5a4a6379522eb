# The Formula block's evaluation of a compiled formula against the same expression written in C++.
fm_bench(formula_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormulaBench.cpp LIBS fmformula)
