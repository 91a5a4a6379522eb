# The LED's puts: the start-up blink against as many dispatch puts that change nothing, and the rail LEDs of one
# chunk against a thousandth of the chunk's 0.72 s.
fm_bench(leds_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/LedBench.cpp LIBS fmvi_classes platform)
