# The component protocol's run: one ControlIn put through IDispatch that runs a block with a sink on each event,
# against a direct C++ call of the same work.
fm_bench(fmcore_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FmCoreBench.cpp LIBS fmcore_blocks platform)
add_dependencies(fmcore_bench Nestbay)
