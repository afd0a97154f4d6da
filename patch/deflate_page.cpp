// deflate_page.cpp -- the patch file's deflate in the page (patch/deflate.h):
// the page's own zip library, fflate, which the page carries inline and
// which the node tests of the module put in globalThis.fflate. Its
// deflateSync (level 9) and inflateSync are raw deflate, as the patch file
// wants. The bytes deflated differ from zlib's; what they inflate to is the
// same, and that is what the patch file's body is.
//
// Nothing thrown in JavaScript crosses into the module: every call catches
// and reports a failure as a result.

#include "patch/deflate.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <limits>
#include <vector>

// The JavaScript side (functions of the module's own, not in a namespace).

// Whether the page's zip library is there.
EM_JS(int, pageHasDeflate, (), {
    var f = globalThis.fflate;
    return f && typeof f.deflateSync == 'function' && typeof f.inflateSync == 'function' ? 1 : 0;
});

// Deflates count bytes at bytes and keeps the result until pageTakeDeflated
// takes it: its length, or -1 when the library failed.
EM_JS(int, pageDeflate, (const uint8_t* bytes, uint32_t count), {
    try {
        var out = globalThis.fflate.deflateSync(HEAPU8.subarray(bytes, bytes + count), { level: 9 });
        Module['d88Deflated'] = out;
        return out.length;
    } catch (e) {
        Module['d88Deflated'] = null;
        return -1;
    }
});

// Copies what pageDeflate kept to out (as many bytes as it said) and lets
// it go.
EM_JS(void, pageTakeDeflated, (uint8_t* out), {
    HEAPU8.set(Module['d88Deflated'], out);
    Module['d88Deflated'] = null;
});

// Inflates count bytes at bytes into exactly outCount bytes at out: 1 when
// the stream makes exactly that many and ends on its last byte, else 0 with
// out untouched. The library writes into a buffer one byte larger than
// wanted and never grows it, so a stream that makes more shows as one byte
// more, whatever it would have made. A stream that still inflates without
// its last byte has bytes left over after its end.
EM_JS(int, pageInflate, (const uint8_t* bytes, uint32_t count, uint8_t* out, uint32_t outCount), {
    var f = globalThis.fflate;
    var input = HEAPU8.subarray(bytes, bytes + count);
    var made;
    try {
        made = f.inflateSync(input, { out: new Uint8Array(outCount + 1) });
    } catch (e) {
        return 0;
    }
    if (made.length != outCount)
        return 0;
    if (count > 1) {
        try {
            f.inflateSync(input.subarray(0, count - 1), { out: new Uint8Array(outCount + 1) });
            return 0;
        } catch (e) {
            // Cut short, as it should be: its last byte is its own.
        }
    }
    HEAPU8.set(made, out);
    return 1;
});

namespace {

constexpr size_t kMostBytes = std::numeric_limits<int32_t>::max() - 1;

}  // namespace

namespace d88::deflate {

bool available()
{
    return pageHasDeflate() != 0;
}

std::vector<uint8_t> compress(const uint8_t* bytes, size_t count)
{
    if (!available() || count > kMostBytes)
        return {};
    const int length = pageDeflate(bytes, static_cast<uint32_t>(count));
    if (length < 0)
        return {};
    std::vector<uint8_t> out(static_cast<size_t>(length));
    pageTakeDeflated(out.data());
    return out;
}

bool expand(const uint8_t* bytes, size_t count, uint8_t* out, size_t outCount)
{
    if (!available() || count == 0 || count > kMostBytes || outCount > kMostBytes)
        return false;
    return pageInflate(bytes, static_cast<uint32_t>(count), out, static_cast<uint32_t>(outCount)) != 0;
}

}  // namespace d88::deflate
