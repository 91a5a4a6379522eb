# The browser block over the web view stand-in: a 1 MB page from Navigate to DocumentComplete, and its SourceHTML.
fm_bench(flbrowser_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlBrowserBench.cpp LIBS flbrowser_blocks platform gumbo)
add_dependencies(flbrowser_bench FmWebView)
