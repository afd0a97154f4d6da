# Extracts the sample image into a directory of the build tree and shows what
# came out. Called by the run-sample target with TOOL, IMAGE and DIR set.

file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
message(STATUS "${TOOL} ${IMAGE}  (in ${DIR})")
execute_process(
    COMMAND "${TOOL}" "${IMAGE}"
    WORKING_DIRECTORY "${DIR}"
    OUTPUT_VARIABLE out
    RESULT_VARIABLE status
)
message(STATUS "printed: ${out}")
message(STATUS "exit status: ${status}")
file(GLOB files RELATIVE "${DIR}" "${DIR}/FILE/*")
foreach(f IN LISTS files)
    file(SIZE "${DIR}/${f}" size)
    message(STATUS "  ${DIR}/${f}  ${size} bytes")
endforeach()
if(NOT status EQUAL 0)
    message(FATAL_ERROR "d88extract failed")
endif()
