# Writes the files of the .deb and the .tar.gz that no build makes: each man
# page of D88_MAN_PAGES compressed into D88_MAN_DIR (d88extract.1 as
# d88extract.1.gz, by gzip -9n: the best compression, and no name or time
# stamp in it, so that the same page always gives the same bytes, as Debian
# wants its man pages), and D88_DOC_DIR/copyright, the machine-readable
# Debian copyright file of package D88_NAME, made from D88_LICENSE (the
# MIT licence, which Debian calls Expat): its copyright line, and its text as
# the licence's.
#
# Included by the install step of the "package" component (see
# CMakeLists.txt), which only those packages install.

find_program(D88_GZIP gzip)
if(NOT D88_GZIP)
    message(FATAL_ERROR "The .deb and the .tar.gz hold the man pages gzipped, which needs gzip.")
endif()

file(MAKE_DIRECTORY "${D88_MAN_DIR}" "${D88_DOC_DIR}")
foreach(page IN LISTS D88_MAN_PAGES)
    get_filename_component(name "${page}" NAME)
    set(packed "${D88_MAN_DIR}/${name}.gz")
    message(STATUS "Installing: ${packed}")
    execute_process(
        COMMAND "${D88_GZIP}" -9n -c "${page}"
        OUTPUT_FILE "${packed}"
        RESULT_VARIABLE status
    )
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${page} (${status})")
    endif()
endforeach()

# LICENSE: "MIT License", a blank line, "Copyright (c) YEARS HOLDER", a blank
# line, then the licence's paragraphs, which become the field's lines: each
# after a space, an empty one as " .".
file(READ "${D88_LICENSE}" text)
if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "${D88_LICENSE} has no line \"Copyright (c) ...\" followed by the licence")
endif()
set(copyright "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "\n${license}")
set(path "${D88_DOC_DIR}/copyright")
message(STATUS "Installing: ${path}")
file(WRITE "${path}"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${D88_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright}\n"
     "License: Expat${license}\n")
