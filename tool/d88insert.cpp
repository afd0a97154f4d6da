// d88insert -- puts edited files back into a D88 image, along the chains
// that d88extract follows, as a new image.
//
//     d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] FILE...

#include "arguments.h"
#include "insert.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    return runWithUtf8Arguments(argc, argv, d88insertMain);
}
#else
int main(int argc, char** argv)
{
    return d88insertMain(argc, argv);
}
#endif
