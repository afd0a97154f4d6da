// no_dat.cpp -- the collection library without libxml2 (the builds for
// Windows and node, and the cross builds): no DAT file is read.

#include "d88/dat.h"

namespace d88 {

bool datsRead()
{
    return false;
}

Dat readDat(const std::filesystem::path&)
{
    Dat dat;
    dat.problem = DatProblem::NotBuilt;
    return dat;
}

}  // namespace d88
