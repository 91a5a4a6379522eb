# The message pump: an empty pump and a post/retrieve/dispatch round trip against a mutex-guarded deque.
fm_bench(message_pump_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagePumpBench.cpp LIBS platform)
