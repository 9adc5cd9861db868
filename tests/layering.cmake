# Fails when a source file includes a header from a folder its layer must not depend on.
# Run by CTest (label "layering"): cmake -DSOURCE_DIR=<repo>/src -P tests/layering.cmake
#
# Each layer below lists the folders it may include from, its own among them. An include's folder
# is its first path element ("match/game_model.h" -> match), or the first two below app
# ("app/paint/board_shapes.h" -> app/paint; "app/storage/preferences.h" -> app). Nothing below src/app
# may include an app header; painters never reach the network or the screens, HUD controls never
# the screens or the network. The screens and main.cpp, at the top, may include anything.
cmake_minimum_required(VERSION 3.25)

set(_layers sim match core client ops server accounts app/storage app/net app/paint app/hud app/audio app/input)
set(_allowed_sim         sim)
set(_allowed_match       sim match)
set(_allowed_core        sim core)
set(_allowed_client      sim core client)
set(_allowed_ops         ops)
set(_allowed_server      sim match core ops server)
set(_allowed_accounts    sim core ops accounts)
set(_allowed_app/storage app/storage)
set(_allowed_app/net     sim match core client app/storage app/net app/paint)
set(_allowed_app/paint   sim match app/paint)
set(_allowed_app/hud     sim match app/storage app/paint app/hud)
set(_allowed_app/audio   sim match app/storage app/audio)
set(_allowed_app/input   sim app/storage app/input)
# The project's own folders; includes of anything else (Qt, the standard library, nlohmann) are
# not this check's business.
set(_project_roots sim match core client ops server accounts app)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layering: pass -DSOURCE_DIR=<path to src>")
endif()

set(_faults "")
set(_checked 0)
foreach(_layer IN LISTS _layers)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${_layer}")
    continue()
  endif()
  file(GLOB_RECURSE _files "${SOURCE_DIR}/${_layer}/*.h" "${SOURCE_DIR}/${_layer}/*.cpp")
  foreach(_file IN LISTS _files)
    math(EXPR _checked "${_checked} + 1")
    file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^/>\"]+/")
    foreach(_line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" _path "${_line}")
      string(REGEX MATCH "^[^/]+" _folder "${_path}")
      if(NOT _folder IN_LIST _project_roots)
        continue()
      endif()
      if(_folder STREQUAL "app" AND _path MATCHES "^app/([^/]+)/")
        set(_folder "app/${CMAKE_MATCH_1}")
      endif()
      if(NOT _folder IN_LIST _allowed_${_layer})
        file(RELATIVE_PATH _rel "${SOURCE_DIR}" "${_file}")
        string(STRIP "${_line}" _line)
        string(REPLACE ";" " " _may "${_allowed_${_layer}}")
        string(APPEND _faults "  src/${_rel}: ${_line} (src/${_layer} may include from: ${_may})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_checked EQUAL 0)
  message(FATAL_ERROR "layering: no sources found below ${SOURCE_DIR}")
endif()
if(_faults)
  message(FATAL_ERROR "layering: headers included across the layers:\n${_faults}")
endif()
message(STATUS "layering: ${_checked} files checked")
