// d88insert -- puts edited files back into a D88 image, along the chains
// that d88extract follows, as a new image.
//
//     d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] [--dry-run] FILE...

#include "common/main.h"
#include "d88insert/insert.h"

D88_TOOL_MAIN(d88insertMain)
