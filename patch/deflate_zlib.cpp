// deflate_zlib.cpp -- see d88/patch.h (to be written).
