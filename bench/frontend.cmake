# The engine's front end on one chunk, against the chunk budgets it is held to.
fm_bench(frontend_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrontEndBench.cpp LIBS pulsara_app outside_controls)
