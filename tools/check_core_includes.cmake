# Refuses a core source that reaches the windows library: an include of a Qt
# Widgets or Qt PrintSupport header, or of a file in a ui/ folder. Qt's include
# root is shared by every module, so linking alone would not catch it.
#
#   cmake -DHEADERS=<file with one forbidden header name per line>
#         -DSOURCES=<file with one core source path per line> -DSTAMP=<file> -P check_core_includes.cmake
file(STRINGS "${HEADERS}" forbidden)
file(STRINGS "${SOURCES}" sources)
set(forbidden_set "")
foreach(h ${forbidden})
  string(APPEND forbidden_set ";${h};")
endforeach()
set(errors "")
foreach(src ${sources})
  file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*<(QtWidgets/|QtPrintSupport/)?([A-Za-z0-9_]+(\\.h)?)>")
      set(name "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 OR forbidden_set MATCHES ";${name};")
        string(APPEND errors "${src}: ${line}\n")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*/)?ui/[^\"]*\"")
      string(APPEND errors "${src}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "The core library must not reach the windows library:\n${errors}")
endif()
file(WRITE "${STAMP}" "ok\n")
