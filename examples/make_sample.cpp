// make_sample -- writes the sample image examples/sample.d88.
//
//     make_sample OUTPUT
//
// The image is a 2D disk of 80 tracks (40 cylinders, 2 sides, 16 sectors of
// 256 bytes) holding four files: 001 a text, 003 a BASIC listing of two
// clusters, 005 binary data over six clusters on several tracks and both
// sides, 008 a table of the bytes 0 to 255. Running it again rebuilds the
// committed sample byte for byte.

#include "image_builder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT\n");
        return 2;
    }
    if (!imagebuilder::writeFile(argv[1], imagebuilder::sampleDisk().bytes())) {
        std::fprintf(stderr, "make_sample: can't write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
