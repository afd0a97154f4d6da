# Writes the texts of the Windows package into D88_TEXT_DIR: README.txt and
# LICENSE.txt from README.md and LICENSE of D88_SOURCE_DIR, and each man page
# of D88_MAN_PAGES formatted as plain text (d88extract.1 as d88extract.txt).
# Each is UTF-8 with a byte order mark and CR LF line ends, so that Notepad
# shows it right on any Windows, whatever its code page.
#
# Included by the install step of the "zip" component (see CMakeLists.txt),
# which only the Windows package installs. Formatting the man pages needs
# groff (Debian's groff-base); no build and no other install needs it.

find_program(D88_GROFF groff)
if(NOT D88_GROFF)
    message(FATAL_ERROR "The Windows package holds the man pages as text, and formatting them "
                        "needs groff (on Debian or Ubuntu: apt-get install groff-base).")
endif()

string(ASCII 239 187 191 d88_bom)

# Writes TEXT, whose lines end in LF, to PATH as described above.
function(d88_write_windows_text path text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${path}" "${d88_bom}${text}")
    message(STATUS "Installing: ${path}")
endfunction()

foreach(name IN ITEMS README LICENSE)
    set(source "${D88_SOURCE_DIR}/${name}")
    if(name STREQUAL "README")
        set(source "${source}.md")
    endif()
    file(READ "${source}" text)
    d88_write_windows_text("${D88_TEXT_DIR}/${name}.txt" "${text}")
endforeach()

foreach(page IN LISTS D88_MAN_PAGES)
    # -k: the pages are UTF-8; -P-cbou: plain characters, no bold or
    # underline by overstriking or escape sequences.
    execute_process(
        COMMAND "${D88_GROFF}" -k -man -Tutf8 -P-cbou "${page}"
        OUTPUT_VARIABLE text
        ERROR_VARIABLE warnings
        RESULT_VARIABLE status
    )
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "groff could not format ${page} (${status}): ${warnings}")
    endif()
    if(warnings)
        message(WARNING "groff, formatting ${page}: ${warnings}")
    endif()
    get_filename_component(stem "${page}" NAME_WE)
    d88_write_windows_text("${D88_TEXT_DIR}/${stem}.txt" "${text}")
endforeach()
