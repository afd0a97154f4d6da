# native-tools.cmake -- the native build the browser suite takes its tools
# and images from, when the web build names none (D88_NATIVE_BUILD):
#
#   cmake -DSOURCE=SOURCE_DIR -DBINARY=BUILD_DIR -P native-tools.cmake
#
# Configures BUILD_DIR from SOURCE_DIR once (optimised, with tests, since
# make_web_images is built with them), then builds d88extract, d88info,
# d88insert, d88patch and make_web_images there; cmake --build configures it again
# whenever its CMakeLists change. The compiler is this machine's own, as
# CMake finds it, not emscripten: the make that runs this script passes its
# variables on, and they are unset, so that the build takes the jobs
# CMAKE_BUILD_PARALLEL_LEVEL says, as every preset's does.

set(ENV{MAKEFLAGS} "")
set(ENV{MFLAGS} "")
set(ENV{MAKELEVEL} "")

if(NOT EXISTS "${BINARY}/CMakeCache.txt")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
        RESULT_VARIABLE status
    )
    if(NOT status EQUAL 0)
        file(REMOVE "${BINARY}/CMakeCache.txt")
        message(FATAL_ERROR "The native build for the browser suite could not be configured (${status})")
    endif()
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" --target d88extract d88info d88insert d88patch-tool make_web_images
    RESULT_VARIABLE status
)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The native build for the browser suite failed (${status})")
endif()
