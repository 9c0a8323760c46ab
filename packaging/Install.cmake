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
# stationctl status checks a service home's environment file against what its card needs; it finds
# both directories from where it runs, as the programs find their data (an unpacked package's root
# holds them below the same root)
file(RELATIVE_PATH station_bin_to_homes ${CMAKE_INSTALL_FULL_BINDIR} ${STATION_HOMES_DIR})
file(RELATIVE_PATH station_bin_to_service_env ${CMAKE_INSTALL_FULL_BINDIR} /etc/station)
target_compile_definitions(stationctl PRIVATE STATION_BIN_TO_HOMES="${station_bin_to_homes}"
                                              STATION_BIN_TO_SERVICE_ENV="${station_bin_to_service_env}")

if(WIN32)
  # Windows has its own layout and an NSIS installer in place of the Debian package
  include(${CMAKE_CURRENT_LIST_DIR}/windows/Install.cmake)
  return()
endif()

# Two packages, as Debian splits a server program from its window: station (headless: stationctl, the
# unit, the MQ stand-in, the demo templates) and station-console (the Qt console), so that a server
# need not pull in Qt.
install(TARGETS stationctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT station)
if(TARGET station)
  install(TARGETS station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/station.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT console)
endif()

# The stand-in stays out of the public directories: its commands carry IBM MQ's names (crtmqm, strmqm,
# ...) and its library MQ's entry points, which must not shadow a real MQ installed beside it.
install(TARGETS mqstandin LIBRARY DESTINATION ${STATION_HELPER_INSTALL_DIR} COMPONENT station)
# IBM's library names for it (mqm/libmqm_r.so, ...): LD_LIBRARY_PATH on that directory runs any MQ
# program against the stand-in
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mqm DESTINATION ${STATION_HELPER_INSTALL_DIR} COMPONENT station)
if(TARGET mqstandin_command)
  install(TARGETS mqstandin_command RUNTIME DESTINATION ${STATION_HELPER_INSTALL_DIR} COMPONENT station)
  install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mqbin DESTINATION ${STATION_HELPER_INSTALL_DIR}
          COMPONENT station)
endif()

# modes as the tree has them: the demo's environment helper is a script that mqsetup copies and runs
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo DESTINATION ${STATION_DATA_INSTALL_DIR} USE_SOURCE_PERMISSIONS
        COMPONENT station)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/formats.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT station)
install(FILES ${PROJECT_SOURCE_DIR}/tools/mqstandin/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME mqstandin.md COMPONENT station)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/station.env DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        RENAME NAME.env COMPONENT station)

# Each package's copyright and changelog in its own doc directory; the changelog and the manual pages
# compressed, as Debian has them (gzip -n: the same bytes on every build).
find_program(STATION_GZIP gzip REQUIRED)
function(station_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${STATION_GZIP} -9 -n -c ${source} > ${output} DEPENDS ${source}
                     VERBATIM)
endfunction()
station_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(station_packaged_docs ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(station_man_dir ${CMAKE_BINARY_DIR}/packaging/man)
set(station_man_pages)
if(NOT CMAKE_CROSSCOMPILING)
  # stationctl(1) is written from the program's own --help, so that the page tells what the program does
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(OUTPUT ${station_man_dir}/stationctl.1
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${station_man_dir}
                     COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${Python3_EXECUTABLE}
                             ${PROJECT_SOURCE_DIR}/packaging/manpage.py $<TARGET_FILE:stationctl>
                             ${PROJECT_SOURCE_DIR}/packaging/stationctl.1.in ${station_man_dir}/stationctl.1
                     DEPENDS stationctl ${PROJECT_SOURCE_DIR}/packaging/manpage.py
                             ${PROJECT_SOURCE_DIR}/packaging/stationctl.1.in
                     VERBATIM)
  station_gzip(${station_man_dir}/stationctl.1 ${station_man_dir}/stationctl.1.gz)
  list(APPEND station_man_pages ${station_man_dir}/stationctl.1.gz)
  install(FILES ${station_man_dir}/stationctl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT station)
endif()
if(TARGET station)
  station_gzip(${PROJECT_SOURCE_DIR}/packaging/station.1 ${station_man_dir}/station.1.gz)
  list(APPEND station_man_pages ${station_man_dir}/station.1.gz)
  install(FILES ${station_man_dir}/station.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT console)
endif()
add_custom_target(station_man_pages ALL DEPENDS ${station_man_pages} ${station_packaged_docs})
set(station_components station)
if(TARGET station)
  list(APPEND station_components console)
endif()
foreach(component ${station_components})
  set(docdir ${CMAKE_INSTALL_DOCDIR})
  if(component STREQUAL console)
    set(docdir ${CMAKE_INSTALL_DATADIR}/doc/station-console)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${docdir} COMPONENT ${component})
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/packaging/station@.service.in ${CMAKE_BINARY_DIR}/packaging/station@.service
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/station@.service DESTINATION ${STATION_SYSTEMD_UNIT_DIR}
        COMPONENT station)

foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in ${CMAKE_BINARY_DIR}/packaging/debian/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
endforeach()

# The maintainer's address: a packager who ships the station sets their own (-DSTATION_MAINTAINER=...).
set(STATION_MAINTAINER "Station maintainers <maintainers@users.noreply.c-seed-be5970e0.example>"
    CACHE STRING "Maintainer field of the packages: a name and a mail address that reaches them")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME station)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${STATION_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${station_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# the libraries' packages from dpkg-shlibdeps, for each package its own
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)

# One string per description, its lines at most 80 columns (the second line onwards is the extended
# description; CPack indents it).
set(CPACK_DEBIAN_STATION_PACKAGE_NAME station)
set(CPACK_DEBIAN_STATION_PACKAGE_SECTION net)
set(CPACK_COMPONENT_STATION_DESCRIPTION
    "customs declaration station: send and receive passes, headless
Checks fixed-width GBK flat files, signs each line with the IC card and puts
it on the outgoing MQ queue; takes receipts off the incoming queue, verifies
them and delivers them into the download directory. Runs headless as the
systemd service station@NAME (stationctl run), reports its health as a
monitoring plugin (stationctl status) and brings an MQ stand-in for machines
without IBM MQ.")
# adduser for the system user the postinst makes (deb-systemd-invoke and deb-systemd-helper come with
# the essential init-system-helpers)
set(CPACK_DEBIAN_STATION_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_STATION_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/debian/postinst
    ${CMAKE_BINARY_DIR}/packaging/debian/prerm ${CMAKE_BINARY_DIR}/packaging/debian/postrm)

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME station-console)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SECTION x11)
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION
    "customs declaration station: the operator console
The console window (Qt) of the customs declaration station: its status line,
counters, the day's log, the files processed, automatic and manual send and
receive passes, the settings and the queue manager's start and stop. It works
on the homes, settings and MQ stand-in of the package station.")
# the same version of the headless package: its MQ stand-in and demo templates
set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "station (= ${PROJECT_VERSION})")
include(CPack)
