// d88extract -- extracts the files of a floppy disk from a D88 image.
//
//     d88extract IMAGE [-d] [-a]

#include "arguments.h"
#include "extract.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    return runWithUtf8Arguments(argc, argv, d88extractMain);
}
#else
int main(int argc, char** argv)
{
    return d88extractMain(argc, argv);
}
#endif
