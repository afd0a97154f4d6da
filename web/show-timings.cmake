# show-timings.cmake -- prints the lines of ctest's log LOG that start with
# "timing: ", those the browser suite prints, each as it was printed:
#
#   cmake -DLOG=build/web/Testing/Temporary/LastTest.log -P show-timings.cmake
#
# The web workflow's last step, after its tests: ctest shows a passing
# test's output nowhere else. No such line (the suite skipped, or not run) is
# said so, and is no failure.

set(lines "")
if(EXISTS "${LOG}")
    file(STRINGS "${LOG}" lines REGEX "^timing: ")
endif()
if(lines STREQUAL "")
    message("No timings: the browser suite's last run in ${LOG} printed none.")
else()
    message("The browser suite's timings:")
    foreach(line IN LISTS lines)
        message("${line}")
    endforeach()
endif()
