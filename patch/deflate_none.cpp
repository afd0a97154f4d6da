// deflate_none.cpp -- see d88/patch.h (to be written).
