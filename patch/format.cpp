// format.cpp -- see d88/patch.h (to be written).
