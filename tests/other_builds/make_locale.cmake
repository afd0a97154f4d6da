# make_locale.cmake -- makes the locale LOCALE (ja_JP.UTF-8) into DIR with
# LOCALEDEF, for Wine to take a Japanese UI language from LANG. Succeeds
# whatever happens: where the locale can't be made (no sources for it), the
# cases that need it skip themselves.

execute_process(
    COMMAND "${LOCALEDEF}" -i ja_JP -f UTF-8 "${DIR}/${LOCALE}"
    RESULT_VARIABLE status
    OUTPUT_QUIET ERROR_VARIABLE errors
)
if(EXISTS "${DIR}/${LOCALE}/LC_CTYPE")
    message(STATUS "${LOCALE} made in ${DIR}")
else()
    message(STATUS "${LOCALE} can't be made here (${status}): ${errors}")
endif()
