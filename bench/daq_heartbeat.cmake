# AnalogInScan's heartbeat on the simulated board: x-real-time on the virtual clock against the board library
# alone; CPU share and DataReady delay on the real clock.
fm_bench(daq_heartbeat_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DaqHeartbeatBench.cpp LIBS fmdaq_demo)
