# Builds examples/consumer against an installed copy of the library and runs
# it on the sample. Called by CTest with SOURCE, PREFIX, BINARY and SAMPLE set,
# and with COMPILER, FLAGS and LINK_FLAGS of the build that made the library.

file(REMOVE_RECURSE "${BINARY}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
            "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_CXX_FLAGS=${FLAGS}"
            "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
    RESULT_VARIABLE status
)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the consumer failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "building the consumer failed")
endif()
find_program(list d88list PATHS "${BINARY}" "${BINARY}/Debug" NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND "${list}" "${SAMPLE}" OUTPUT_VARIABLE out RESULT_VARIABLE status)
message(STATUS "${out}")
if(NOT status EQUAL 0 OR NOT out STREQUAL "disk 0 \"SAMPLE\" media 0x00: 1280 sectors, 327680 bytes, 4 files of 14316 bytes; layout: fits\n")
    message(FATAL_ERROR "the consumer printed something else")
endif()
