// d88extract -- extracts the files of a floppy disk from a D88 image.
//
//     d88extract IMAGE [-d] [-a]

#include "extract.h"

int main(int argc, char** argv)
{
    return d88extractMain(argc, argv);
}
