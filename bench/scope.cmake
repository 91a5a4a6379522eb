# The scopes' Data puts of one chunk (hidden scopes) against a plain copy of the same samples; a shown scope's
# repaint against 2 ms.
fm_bench(scope_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScopeBench.cpp LIBS fmvi_classes platform)
