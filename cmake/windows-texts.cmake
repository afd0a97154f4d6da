# Writes the texts of the Windows package into D88_TEXT_DIR: the guide for
# Windows users, README.txt (English) and README-ja.txt (Japanese), from
# docs/windows of D88_SOURCE_DIR with D88_VERSION put in; LICENSE.txt from
# LICENSE; and each man page of D88_MAN_PAGES formatted as plain text
# (d88extract.1 as d88extract.txt). Each is UTF-8 with a byte order mark and
# CR LF line ends, so that Notepad shows it right on any Windows, whatever
# its code page. The guides' names are ASCII, which every unzipper keeps.
#
# The man pages are formatted for Windows: their register "windows" set to 1
# (Windows commands in the examples, no Unix shell's), no hyphenation, lines
# adjusted to the left only, and plain hyphens (cmake/man-as-text.tmac). A
# text that still holds a hyphen of the typesetter (U+2010) or a minus sign
# (U+2212), which Notepad shows as a dash that can't be typed back, is an
# error.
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

foreach(name IN ITEMS README README-ja)
    file(READ "${D88_SOURCE_DIR}/docs/windows/${name}.txt" text)
    string(CONFIGURE "${text}" text @ONLY)  # @D88_VERSION@
    d88_write_windows_text("${D88_TEXT_DIR}/${name}.txt" "${text}")
endforeach()
file(READ "${D88_SOURCE_DIR}/LICENSE" text)
d88_write_windows_text("${D88_TEXT_DIR}/LICENSE.txt" "${text}")

string(ASCII 226 128 144 d88_hyphen)  # U+2010 in UTF-8
string(ASCII 226 136 146 d88_minus)   # U+2212
foreach(page IN LISTS D88_MAN_PAGES)
    # -k: the pages are UTF-8; -P-cbou: plain characters, no bold or
    # underline by overstriking or escape sequences.
    execute_process(
        COMMAND "${D88_GROFF}" -k -man -Tutf8 -P-cbou -rHY=0 -rwindows=1
                "${D88_SOURCE_DIR}/cmake/man-as-text.tmac" "${page}"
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
    foreach(mark IN ITEMS d88_hyphen d88_minus)
        string(FIND "${text}" "${${mark}}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${page} as text holds a typesetter's dash (${mark}) at byte ${at}")
        endif()
    endforeach()
    get_filename_component(stem "${page}" NAME_WE)
    d88_write_windows_text("${D88_TEXT_DIR}/${stem}.txt" "${text}")
endforeach()
