// make_damaged -- writes the damaged disk whose map docs/damaged-map.svg shows.
//
//     make_damaged OUTPUT
//
// The disk is the sample with damage of every kind d88info --map tells
// apart (see damagedDisk in tests/image_builder.h). The picture is drawn
// from it by `d88info --svg=damaged-map.svg damaged.d88`, run where OUTPUT
// lies; the tests check that the committed picture is what that draws.

#include "image_builder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_damaged OUTPUT\n");
        return 2;
    }
    if (!imagebuilder::writeFile(argv[1], imagebuilder::damagedDisk().bytes())) {
        std::fprintf(stderr, "make_damaged: can't write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
