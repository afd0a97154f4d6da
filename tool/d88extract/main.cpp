// d88extract -- extracts the files of a floppy disk from a D88 image.
//
//     d88extract IMAGE [-d] [--disk=N] [-a]

#include "common/main.h"
#include "d88extract/extract.h"

D88_TOOL_MAIN(d88extractMain)
