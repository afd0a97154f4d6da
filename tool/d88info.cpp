// d88info -- shows what a D88 image holds.
//
//     d88info IMAGE [-v] [--chains] [--json]

#include "info.h"

int main(int argc, char** argv)
{
    return d88infoMain(argc, argv);
}
