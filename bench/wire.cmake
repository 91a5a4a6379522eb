# One block of samples along the main road through Wires and User blocks on a form, against direct copies.
fm_bench(wire_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/WireBench.cpp LIBS platform)
add_dependencies(wire_bench Nestbay FmCore Wire)
