# Install rules on Windows and the NSIS installer. Below the install folder (by default
# Program Files\Station):
#   bin\                  stationctl.exe, station.exe (the console) with Qt's and MinGW's DLLs,
#                         platforms\ and styles\; the MQ stand-in: mqstandin.dll, the same under IBM
#                         MQ's name (mqm.dll), its control program and mqbin\ (its commands by MQ's names)
#   share\station\demo\   the demo templates (stationctl demo init)
#   share\doc\station\    README, formats, the stand-in's README
# The programs find their data and the stand-in relative to bin\ as on every system; the stand-in
# sits beside the programs, where they look for it when there is no lib\station\.
install(TARGETS stationctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET station)
  install(TARGETS station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS mqstandin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mqm.dll DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET mqstandin_command)
  install(TARGETS mqstandin_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mqbin DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo DESTINATION ${STATION_DATA_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/formats.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/mqstandin/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME mqstandin.md)

# `cmake --build build-windows --target installer`: the install rules into deploy/ of the build (the
# folder that runs on a Windows machine as it stands), then NSIS packs it as station-setup-VERSION.exe.
find_program(STATION_MAKENSIS makensis)
if(STATION_MAKENSIS)
  set(deploy ${CMAKE_BINARY_DIR}/deploy)
  set(setup ${CMAKE_BINARY_DIR}/station-setup-${PROJECT_VERSION}.exe)
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${deploy}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${deploy}
    COMMAND ${CMAKE_COMMAND} -DDEPLOY=${deploy} -DOUT=${CMAKE_BINARY_DIR}/uninstall-files.nsh
            -P ${CMAKE_CURRENT_LIST_DIR}/UninstallList.cmake
    COMMAND ${STATION_MAKENSIS} -V2 -NOCD -DVERSION=${PROJECT_VERSION} -DDEPLOY=${deploy} -DOUTFILE=${setup}
            ${CMAKE_CURRENT_LIST_DIR}/station.nsi
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "NSIS installer ${setup}" VERBATIM)
  add_dependencies(installer stationctl mqstandin)
  foreach(t station mqstandin_command)
    if(TARGET ${t})
      add_dependencies(installer ${t})
    endif()
  endforeach()
endif()
