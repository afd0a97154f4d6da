// d88info -- shows what a D88 image holds.
//
//     d88info IMAGE [-v] [--chains] [--map] [--json] [--disk=N] [--svg=FILE]
//                   [--color=WHEN]

#include "arguments.h"
#include "info.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    return runWithUtf8Arguments(argc, argv, d88infoMain);
}
#else
int main(int argc, char** argv)
{
    return d88infoMain(argc, argv);
}
#endif
