# Formats the manual page PAGE with GROFF as man does, and fails on any warning.
execute_process(COMMAND ${GROFF} -man -ww -z -rLL=80n -Tutf8 ${PAGE}
                RESULT_VARIABLE result ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${PAGE}:\n${warnings}")
endif()
