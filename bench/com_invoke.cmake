# Invoke of a property put by DISPID against a direct virtual call of the same setter.
fm_bench(com_invoke_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ComInvokeBench.cpp LIBS platform)
