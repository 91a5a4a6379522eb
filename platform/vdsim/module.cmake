# The simulated driver of the second device family: a shared library of its own (the controls load it by file
# name), linking libplatform for the clock and the settings file. vdsim_nocopyarray lacks vd_copy_array.
foreach(variant vdsim vdsim_nocopyarray)
  add_library(${variant} SHARED ${CMAKE_CURRENT_LIST_DIR}/VdSim.cpp)
  fm_target_defaults(${variant})
  set_target_properties(${variant} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Calls inside the library stay inside it, whichever copy a process loaded first.
  target_link_options(${variant} PRIVATE -Wl,-Bsymbolic)
  target_link_libraries(${variant} PRIVATE platform kestrafile)
endforeach()
target_compile_definitions(vdsim_nocopyarray PRIVATE VDSIM_NO_COPY_ARRAY)

# Programs run from the build find the default driver name in build/root's drivers folder.
add_custom_command(TARGET vdsim POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/root/drive_c/Windows/System32
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vdsim>
          ${CMAKE_BINARY_DIR}/root/drive_c/Windows/System32/vd2s32.dll
  VERBATIM)
