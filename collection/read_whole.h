// read_whole.h -- inside the collection library: a file's bytes, whole,
// for an input and for a DAT file alike.

#ifndef D88_COLLECTION_READ_WHOLE_H
#define D88_COLLECTION_READ_WHOLE_H

#include "d88/collection.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace d88 {

Problem readWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes, int* error,
                  int64_t largest = kLargestInput);
/*
     Reads the file at path whole into bytes (empty before the call), up to
   largest bytes and one more chunk, so that a larger one shows. Returns
   Problem::None; Problem::CantOpen or Problem::CantRead with errno in
   *error; Problem::TooLarge past largest bytes. bytes is empty on every
   problem.
*/

}  // namespace d88

#endif
