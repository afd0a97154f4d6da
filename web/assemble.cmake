# assemble.cmake -- makes the one page: the template with the styles, fflate's
# browser build, the module and the page's ES modules inline.
#
#   cmake -DTEMPLATE=page.html -DSTYLE=page.css -DFFLATE=fflate.js
#         -DMODULE=d88module.mjs -DSOURCES="a.js;b.js" -DVERSION=x.y.z
#         -DOUTPUT=d88.html -P assemble.cmake
#
# The sources stay separate ES modules. Here they become one module script:
# the module first, then each source in the order given (each after the
# modules it imports), with their imports of each other removed and the
# `export` keyword dropped. Top-level names are therefore unique across
# web/*.js; the browser refuses a page where two collide.

function(read_for_inlining path out)
    file(READ "${path}" text)
    # Nothing inlined may end the script element it sits in.
    string(TOLOWER "${text}" lower)
    string(FIND "${lower}" "</script" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${path} contains '</script': it can't be inlined")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_for_inlining("${MODULE}" module)
string(REGEX REPLACE "\nexport default createD88Module;?" "\n" module "\n${module}")

set(script "// ---- d88module.mjs (built from web/module.cpp)\n${module}\n")
foreach(source IN LISTS SOURCES)
    read_for_inlining("${source}" text)
    string(REGEX REPLACE "\nimport [^\n]* from '\\./[^']*';" "\n" text "\n${text}")
    string(REGEX REPLACE "\nexport (const|let|function|async function|class) " "\n\\1 " text "${text}")
    if(text MATCHES "\n(import|export) ")
        message(FATAL_ERROR "${source}: an import or export the page can't inline")
    endif()
    get_filename_component(name "${source}" NAME)
    string(APPEND script "// ---- ${name}\n${text}\n")
endforeach()

file(READ "${TEMPLATE}" page)
read_for_inlining("${STYLE}" style)
read_for_inlining("${FFLATE}" fflate)
string(REPLACE "@D88_VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@D88_STYLE@" "${style}" page "${page}")
# Split at the script markers, so that nothing inlined is searched again.
string(FIND "${page}" "@D88_FFLATE@" at_fflate)
string(FIND "${page}" "@D88_SCRIPT@" at_script)
string(SUBSTRING "${page}" 0 ${at_fflate} head)
math(EXPR after_fflate "${at_fflate} + 12")
math(EXPR middle_length "${at_script} - ${after_fflate}")
string(SUBSTRING "${page}" ${after_fflate} ${middle_length} middle)
math(EXPR after_script "${at_script} + 12")
string(SUBSTRING "${page}" ${after_script} -1 tail)
file(WRITE "${OUTPUT}" "${head}${fflate}${middle}${script}${tail}")
