# Install rules (cmake --install, GNUInstallDirs) and the Debian package (cpack -G DEB).
#
#   bin/                     stationctl, station (when the console is built)
#   lib/<arch>/station/      the MQ stand-in: libmqstandin.so, its control program mqstandin, mqbin/ links,
#                            mqm/ (IBM's library names for it)
#   share/station/demo/      the demo templates and sample flat files (stationctl demo init)
#   share/doc/station/       README, formats, the stand-in's README
#   share/man/man1/          stationctl(1), station(1)
#   lib/systemd/system/      station@.service
#
# A package is built with the prefix /usr (Debian packages never install under /usr/local); the paths
# the programs use to find their data and helpers follow from the same GNUInstallDirs variables.
set(STATION_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING "Where station@.service is installed (below the prefix)")
set(STATION_HOMES_DIR /var/lib/station CACHE PATH "Where the service's homes are: station@NAME runs in STATION_HOMES_DIR/NAME")

if(WIN32)
  # Windows has its own layout and an NSIS installer in place of the Debian package
  include(${CMAKE_CURRENT_LIST_DIR}/windows/Install.cmake)
  return()
endif()

install(TARGETS stationctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET station)
  install(TARGETS station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The stand-in stays out of the public directories: its commands carry IBM MQ's names (crtmqm, strmqm,
# ...) and its library MQ's entry points, which must not shadow a real MQ installed beside it.
install(TARGETS mqstandin LIBRARY DESTINATION ${STATION_HELPER_INSTALL_DIR})
# IBM's library names for it (mqm/libmqm_r.so, ...): LD_LIBRARY_PATH on that directory runs any MQ
# program against the stand-in
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mqm DESTINATION ${STATION_HELPER_INSTALL_DIR})
if(TARGET mqstandin_command)
  install(TARGETS mqstandin_command RUNTIME DESTINATION ${STATION_HELPER_INSTALL_DIR})
  install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mqbin DESTINATION ${STATION_HELPER_INSTALL_DIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo DESTINATION ${STATION_DATA_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/formats.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/mqstandin/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME mqstandin.md)
# manual pages compressed, as Debian has them (gzip -n: the same bytes on every build)
find_program(STATION_GZIP gzip REQUIRED)
set(station_man_pages)
foreach(page stationctl.1 station.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.gz
                     COMMAND ${STATION_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/${page} > ${CMAKE_BINARY_DIR}/packaging/${page}.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page} VERBATIM)
  list(APPEND station_man_pages ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
endforeach()
add_custom_target(station_man_pages ALL DEPENDS ${station_man_pages})
install(FILES ${station_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

configure_file(${PROJECT_SOURCE_DIR}/packaging/station@.service.in ${CMAKE_BINARY_DIR}/packaging/station@.service
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/station@.service DESTINATION ${STATION_SYSTEMD_UNIT_DIR})

foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in ${CMAKE_BINARY_DIR}/packaging/debian/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME station)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send/receive station of the express-consignment customs declaration network")
set(CPACK_PACKAGE_DESCRIPTION
    "Checks fixed-width GBK flat files, signs each line with the IC card and puts it on the outgoing\n"
    "MQ queue; takes receipts off the incoming queue, verifies and delivers them. Runs headless as the\n"
    "systemd service station@HOME, with an MQ stand-in for machines without IBM MQ.")
set(CPACK_PACKAGE_CONTACT "Station maintainers <station@localhost>" CACHE STRING "Maintainer field of the package")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# the libraries' packages from dpkg-shlibdeps; adduser for the system user the postinst makes
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/debian/postinst
    ${CMAKE_BINARY_DIR}/packaging/debian/prerm ${CMAKE_BINARY_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
include(CPack)
