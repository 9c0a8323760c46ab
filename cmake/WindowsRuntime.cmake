# What a Windows program of the console needs beside it to start on a machine with nothing else
# installed: Qt's DLLs, the windows platform plugin (platforms/), the native style (styles/) and the
# MinGW runtime DLLs Qt was built against (the station's own programs link theirs statically). A cross
# build has no windeployqt: the list is kept here. Copied beside the programs of the build tree (so the
# console and its tests start there, under Wine too) and installed beside the installed programs.
#
# station_windows_runtime(TARGET...) makes each TARGET depend on the copy.
set(station_qt_dlls Qt6::Core Qt6::Gui Qt6::Widgets)
# offscreen: the console's tests draw without a display
set(station_qt_platforms Qt6::QWindowsIntegrationPlugin Qt6::QOffscreenIntegrationPlugin)
set(station_qt_styles Qt6::QWindowsVistaStylePlugin)
set(station_mingw_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${dll} of the MinGW runtime not found by ${CMAKE_CXX_COMPILER}")
  endif()
  list(APPEND station_mingw_dlls ${found})
endforeach()

set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(copies COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/platforms ${bin}/styles)
foreach(t ${station_qt_dlls} Qt6::Test)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${bin}/)
endforeach()
foreach(t ${station_qt_platforms})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${bin}/platforms/)
endforeach()
foreach(t ${station_qt_styles})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${bin}/styles/)
endforeach()
list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${station_mingw_dlls} ${bin}/)
add_custom_target(station_windows_runtime ${copies} COMMENT "Qt and MinGW runtime beside the programs" VERBATIM)

function(station_windows_runtime)
  foreach(t ${ARGN})
    add_dependencies(${t} station_windows_runtime)
  endforeach()
endfunction()

# Installed with the programs (the tests' Qt Test and offscreen plugin stay in the build tree).
foreach(t ${station_qt_dlls})
  install(FILES $<TARGET_FILE:${t}> DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(FILES ${station_mingw_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
foreach(t ${station_qt_styles})
  install(FILES $<TARGET_FILE:${t}> DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
endforeach()
