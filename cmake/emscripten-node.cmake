# Toolchain for the node build (the tools compiled by emscripten, run by
# node) and for the page (the web preset):
#
#     cmake --workflow --preset node
#     cmake --workflow --preset web
#
# Emscripten's own toolchain file lies beside the real emcc (Debian's
# emscripten: /usr/share/emscripten); it is taken from there, so that this
# file works with an emsdk installation too. emcc runs JavaScript tools of
# its own under node that need Debian's node modules (acorn): a node that is
# not Debian's looks for them in NODE_PATH, which the preset sets to
# /usr/share/nodejs.
find_program(D88_EMCC emcc REQUIRED)
get_filename_component(D88_EMSCRIPTEN_ROOT "${D88_EMCC}" REALPATH)
get_filename_component(D88_EMSCRIPTEN_ROOT "${D88_EMSCRIPTEN_ROOT}" DIRECTORY)
include("${D88_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
