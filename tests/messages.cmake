# Checks that the two encodings of every message of d88extract say the same:
# the Shift_JIS table, converted from code page 932 by iconv, must be the
# UTF-8 table, byte for byte.
#
#     cmake -DTABLE=messages-table [-DEMULATOR=RUNNER] -DICONV=iconv -DDIR=SCRATCH
#           -P messages.cmake

if(NOT ICONV)
    message(FATAL_ERROR "iconv was not found: this test needs it")
endif()
set(shift_jis "${DIR}/messages.shift-jis")
set(converted "${DIR}/messages.converted")
set(utf8 "${DIR}/messages.utf-8")

execute_process(COMMAND ${EMULATOR} "${TABLE}" shift-jis OUTPUT_FILE "${shift_jis}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "messages-table shift-jis failed: ${status}")
endif()
execute_process(COMMAND ${EMULATOR} "${TABLE}" utf-8 OUTPUT_FILE "${utf8}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "messages-table utf-8 failed: ${status}")
endif()
execute_process(
    COMMAND "${ICONV}" -f CP932 -t UTF-8
    INPUT_FILE "${shift_jis}" OUTPUT_FILE "${converted}" RESULT_VARIABLE status
)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "iconv -f CP932 failed (${status}): a Shift_JIS message is not valid code page 932")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${converted}" "${utf8}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(READ "${converted}" from_shift_jis)
    file(READ "${utf8}" in_utf8)
    message(FATAL_ERROR "the encodings differ.\nShift_JIS, converted:\n${from_shift_jis}\nUTF-8:\n${in_utf8}")
endif()
