# Builds each probe of CHECKS ("target|library|refused header" entries, separated by commas) in
# BUILD_DIR and fails unless every one of them stops at its refused header, not found.
set(_failures "")
string(REPLACE "," ";" _checks "${CHECKS}")
foreach(_check ${_checks})
  string(REPLACE "|" ";" _parts "${_check}")
  list(GET _parts 0 _target)
  list(GET _parts 1 _library)
  list(GET _parts 2 _refused)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${_target}
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  string(REPLACE "." "\\." _pattern "${_refused}")
  # gcc: "fatal error: state/Data.h: No such file or directory"; clang: "'state/Data.h' file not found".
  if(_result EQUAL 0)
    string(APPEND _failures "${_library} compiles an include of ${_refused}\n")
  elseif(NOT _out MATCHES "${_pattern}: No such file|'${_pattern}' file not found")
    string(APPEND _failures "${_library}: the probe of ${_refused} failed otherwise:\n${_out}\n")
  else()
    message(STATUS "${_library} does not see ${_refused}")
  endif()
endforeach()
if(_failures)
  message(FATAL_ERROR "${_failures}")
endif()
