# Sources of one system only: FooWin.cpp is the Windows form of Foo.cpp, built in its place on Windows
# and left out elsewhere; FooWin_test.cpp tests what only Windows has. Every other file serves both.
function(station_select_sources out)
  set(selected)
  foreach(f ${ARGN})
    get_filename_component(stem ${f} NAME_WE)
    get_filename_component(dir ${f} DIRECTORY)
    if(stem MATCHES "Win(_test)?$")
      if(WIN32)
        list(APPEND selected ${f})
      endif()
    elseif(NOT (WIN32 AND EXISTS ${dir}/${stem}Win.cpp))
      list(APPEND selected ${f})
    endif()
  endforeach()
  set(${out} ${selected} PARENT_SCOPE)
endfunction()

# One static library per source folder, so a folder's tests link only what it depends on.
# station_folder(NAME DEPENDS dep...) builds station_NAME from every .cpp in the calling folder.
function(station_folder name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  station_select_sources(sources ${sources})
  set(target station_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# station_program(NAME sources...) an executable that offers numCheck and dateCheck in its dynamic
# symbol table, as outside programs look them up in any of the station's executables.
function(station_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${name} PRIVATE -Wl,--undefined=numCheck -Wl,--undefined=dateCheck)

endfunction()

# station_tests(FOLDER libs...) one GoogleTest executable per test folder, labelled by folder.
function(station_tests folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  station_select_sources(sources ${sources})
  list(REMOVE_ITEM sources ${STATION_POSIX_ONLY_TESTS})
  if(NOT sources)
    return()
  endif()
  set(target ${folder}_test)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # a Windows test under Wine reaches the build machine's files through drive Z:, its root
  set(drive "")
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(drive "Z:")
  endif()
  target_compile_definitions(${target} PRIVATE STATION_BIN_DIR="${drive}${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                               STATION_SOURCE_DIR="${drive}${PROJECT_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # a cross-built test program is listed when ctest runs (under its emulator), not while building;
    # Wine runs it with the ANSI code page of a Chinese Windows (936), the station's users' system
    gtest_discover_tests(${target} PROPERTIES LABELS ${folder} ENVIRONMENT LC_ALL=zh_CN.UTF-8
                         DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
  else()
    gtest_discover_tests(${target} PROPERTIES LABELS ${folder} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
