// deflate_zlib.cpp -- the patch file's raw deflate by zlib (patch/deflate.h).

#include "patch/deflate.h"

#include <zlib.h>

#include <limits>

namespace d88::deflate {

namespace {

constexpr int kRawWindowBits = -15;  // raw deflate: no zlib or gzip wrapper
constexpr int kLevel = 9;
constexpr int kMemLevel = 9;

}  // namespace

bool available()
{
    return true;
}

std::vector<uint8_t> compress(const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> out;
    // The limit is half of what a uInt holds because deflateBound returns more than count: the
    // cast of out.size() to avail_out below must not lose bits either.
    if (count > std::numeric_limits<uInt>::max() / 2) {
        return out;
    }
    z_stream s{};
    if (deflateInit2(&s, kLevel, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        return out;
    }
    uint8_t none = 0;
    // With at least deflateBound bytes of room, a single Z_FINISH call can end the stream, so no
    // output loop is needed. Even no input gives a few bytes of stream, which is why an empty
    // result can stand for failure, as writePatch takes it.
    out.resize(deflateBound(&s, static_cast<uLong>(count)));
    s.next_in = const_cast<Bytef*>(count > 0 ? bytes : &none);  // zlib reads, never writes, next_in
    s.avail_in = static_cast<uInt>(count);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int status = ::deflate(&s, Z_FINISH);
    const size_t made = out.size() - s.avail_out;
    deflateEnd(&s);
    if (status != Z_STREAM_END) {
        return {};
    }
    out.resize(made);
    return out;
}

bool expand(const uint8_t* bytes, size_t count, uint8_t* out, size_t outCount)
{
    if (count > std::numeric_limits<uInt>::max() || outCount > std::numeric_limits<uInt>::max()) {
        return false;
    }
    z_stream s{};
    if (inflateInit2(&s, kRawWindowBits) != Z_OK) {
        return false;
    }
    uint8_t none = 0;
    s.next_in = const_cast<Bytef*>(count > 0 ? bytes : &none);
    s.avail_in = static_cast<uInt>(count);
    s.next_out = outCount > 0 ? out : &none;  // zlib wants somewhere to write, even nothing
    s.avail_out = static_cast<uInt>(outCount);
    const int status = inflate(&s, Z_FINISH);
    // The stream has to end exactly where both buffers do. A body shorter than outCount leaves
    // avail_out above 0, a longer one never reaches Z_STREAM_END, and bytes after the end of the
    // stream leave avail_in above 0.
    const bool whole = status == Z_STREAM_END && s.avail_out == 0 && s.avail_in == 0;
    inflateEnd(&s);
    return whole;
}

}  // namespace d88::deflate
