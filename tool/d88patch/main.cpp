// d88patch -- makes a patch that follows the files of a disk, and applies
// it to any dump of the same disk, as a new image.
//
//     d88patch create ORIGINAL EDITED -o PATCH [--disk=N] [--force]
//     d88patch apply IMAGE PATCH -o OUT [--disk=N] [--force] [--dry-run]

#include "common/main.h"
#include "d88patch/patch.h"

D88_TOOL_MAIN(d88patchMain)
