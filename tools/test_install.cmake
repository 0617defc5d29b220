# Runs qvrs-install as an installer would and checks what it leaves behind.
# Variables: TOOL (the qvrs-install executable), DATA (data/), WORK (scratch folder).

set(secret "t3st-Secret;with=odd chars")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run expected_rc)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "expected exit ${expected_rc}, got ${rc}: ${ARGN}\n${out}\n${err}")
  endif()
  string(FIND "${out}${err}" "t3st-Secret" leak)
  if(NOT leak EQUAL -1)
    message(FATAL_ERROR "the password was printed:\n${out}\n${err}")
  endif()
  set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()

# Without a password: refused with a message naming the variable, nothing written.
run(1 ${CMAKE_COMMAND} -E env --unset=QVRS_DB_PASSWORD "${TOOL}" "${DATA}" "${WORK}/prog" --password-from-env)
string(FIND "${last_output}" "QVRS_DB_PASSWORD" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the refusal does not name QVRS_DB_PASSWORD: ${last_output}")
endif()
if(EXISTS "${WORK}/prog/Kv010000.mdb" OR EXISTS "${WORK}/verq.mdb")
  message(FATAL_ERROR "files were written without a password")
endif()

# A normal installation, with the program copied along.
run(0 ${CMAKE_COMMAND} -E env "QVRS_DB_PASSWORD=${secret}" "${TOOL}" "${DATA}" "${WORK}/prog" --password-from-env --program "${TOOL}")
foreach(f prog/Kv010000.mdb prog/pos_aran.mdb verq.mdb prog/qvrs.ini prog/qvrs-install)
  if(NOT EXISTS "${WORK}/${f}")
    message(FATAL_ERROR "${f} was not written")
  endif()
endforeach()
foreach(f prog/Kv010000.mdb prog/pos_aran.mdb verq.mdb)
  file(READ "${WORK}/${f}" head LIMIT 15)
  if(head STREQUAL "SQLite format 3")
    message(FATAL_ERROR "${f} is not encrypted")
  endif()
endforeach()
execute_process(COMMAND stat -c %a "${WORK}/prog/qvrs.ini" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "600")
  message(FATAL_ERROR "qvrs.ini has mode ${mode}, expected 600")
endif()
execute_process(COMMAND stat -c %a "${WORK}/prog/qvrs-install" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode MATCHES "^7")
  message(FATAL_ERROR "the copied program lost its execute permission (mode ${mode})")
endif()
file(STRINGS "${WORK}/prog/qvrs.ini" ini)
list(FIND ini "[Database]" section)
if(section EQUAL -1)
  message(FATAL_ERROR "qvrs.ini has no [Database] section: ${ini}")
endif()
string(FIND "${ini}" "t3st-Secret" stored)
if(stored EQUAL -1)
  message(FATAL_ERROR "qvrs.ini does not hold the password")
endif()

# A second run must not replace an installation by accident; --force does.
run(1 ${CMAKE_COMMAND} -E env "QVRS_DB_PASSWORD=${secret}" "${TOOL}" "${DATA}" "${WORK}/prog")
run(0 ${CMAKE_COMMAND} -E env "QVRS_DB_PASSWORD=${secret}" "${TOOL}" "${DATA}" "${WORK}/prog" --force)

# Bad command lines.
run(2 "${TOOL}")
run(2 ${CMAKE_COMMAND} -E env "QVRS_DB_PASSWORD=${secret}" "${TOOL}" "${DATA}" "${WORK}/prog" --bogus)

file(REMOVE_RECURSE "${WORK}")
