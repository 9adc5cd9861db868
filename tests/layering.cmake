# Fails when a source file of a lower layer includes a header of a folder it must not depend on.
# Run by CTest (label "layering"): cmake -DSOURCE_DIR=<repo>/src -P tests/layering.cmake
#
# Every folder of src/ below lists the folders it may include from (its own among them). The
# application (src/app) may include everything; nothing below it may include an app header.
cmake_minimum_required(VERSION 3.25)

set(_layers sim match core client server)
set(_allowed_sim    sim)
set(_allowed_match  sim match)
set(_allowed_core   sim core)
set(_allowed_client sim core client)
set(_allowed_server sim match core server)
# The project's own top-level folders; includes of anything else (Qt, the standard library,
# nlohmann) are not this check's business.
set(_project_folders sim match core client server app)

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
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^/>\"]+)/.*$" "\\1" _folder "${_line}")
      if(_folder IN_LIST _project_folders AND NOT _folder IN_LIST _allowed_${_layer})
        file(RELATIVE_PATH _rel "${SOURCE_DIR}" "${_file}")
        string(STRIP "${_line}" _line)
        string(APPEND _faults "  src/${_rel}: ${_line} (src/${_layer} may include from: ${_allowed_${_layer}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_checked EQUAL 0)
  message(FATAL_ERROR "layering: no sources found below ${SOURCE_DIR}")
endif()
if(_faults)
  message(FATAL_ERROR "layering: lower layers include headers above them:\n${_faults}")
endif()
message(STATUS "layering: ${_checked} files of ${_layers} checked")
