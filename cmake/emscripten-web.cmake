# The page's toolchain: the Emscripten found on PATH (Debian's emcc lives
# under /usr/share/emscripten) or under EMSCRIPTEN_ROOT.
if(DEFINED ENV{EMSCRIPTEN_ROOT})
    set(_d88_emscripten "$ENV{EMSCRIPTEN_ROOT}")
else()
    find_program(_d88_emcc emcc REQUIRED)
    get_filename_component(_d88_emcc "${_d88_emcc}" REALPATH)
    get_filename_component(_d88_emscripten "${_d88_emcc}" DIRECTORY)
endif()
include("${_d88_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
