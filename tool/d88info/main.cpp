// d88info -- shows what a D88 image holds.
//
//     d88info IMAGE [-v] [--chains] [--map] [--json] [--disk=N] [--svg=FILE]
//                   [--color=WHEN]
//     d88info --format=jsonl|csv [--jobs=N] PATH...

#include "common/main.h"
#include "d88info/info.h"

D88_TOOL_MAIN(d88infoMain)
