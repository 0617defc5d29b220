# Fails when the binary loads Qt Widgets or Qt PrintSupport (ldd).
execute_process(COMMAND ldd "${BINARY}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${BINARY}")
endif()
if(out MATCHES "libQt6(Widgets|PrintSupport)")
  message(FATAL_ERROR "${BINARY} loads a windows library:\n${out}")
endif()
