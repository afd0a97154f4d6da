// text.cpp -- whether a file's bytes read as UTF-8 text or as Shift_JIS
// text, for the warning about a file put back in the wrong encoding; see
// d88/files.h.

#include "d88/files.h"

namespace d88 {

// Decides whether new bytes look like UTF-8 where the bytes on the disk look like Shift_JIS.
// garbledByUtf8 joins the two tests, and both rest on validUtf8, which steps through the bytes by
// the sequence lengths found here, 0 meaning invalid or cut off. Each test needs kFewCharacters
// multi-byte characters.
size_t utf8SequenceAt(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return 0;
    const uint8_t lead = bytes[0];
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out overlong forms after E0 and the surrogates from
        // U+D800 after ED.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 this bars overlong forms; after F4 the upper bound stops at U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (count < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t b = bytes[k];
        if (k == 1 ? b < low || b > high : b < 0x80 || b > 0xBF)
            return 0;
    }
    return length;
}

namespace {

// Whether bytes[0, end) is valid UTF-8; counts its multi-byte sequences.
bool validUtf8(const std::vector<uint8_t>& bytes, size_t end, int32_t* multiByte)
{
    *multiByte = 0;
    for (size_t at = 0; at < end;) {
        const size_t length = utf8SequenceAt(bytes.data() + at, end - at);
        if (length == 0)
            return false;
        *multiByte += length > 1 ? 1 : 0;
        at += length;
    }
    return true;
}

}  // namespace

// Counts trailing 0x00 and 0x1A bytes in any mix: 41 00 1A 00 gives 3. Input of nothing else gives
// count itself.
size_t paddingLength(const uint8_t* bytes, size_t count)
{
    size_t end = count;
    while (end > 0 && (bytes[end - 1] == 0x00 || bytes[end - 1] == 0x1A))
        --end;
    return count - end;
}

bool readsAsUtf8Text(const std::vector<uint8_t>& bytes)
{
    const size_t end = bytes.size() - paddingLength(bytes.data(), bytes.size());
    for (size_t i = 0; i < end; ++i)
        if (bytes[i] == 0x00)
            return false;
    int32_t multiByte = 0;
    return validUtf8(bytes, end, &multiByte) && multiByte >= kFewCharacters;
}

bool readsAsShiftJisText(const std::vector<uint8_t>& bytes)
{
    // Text ends at the first 0x00 or 0x1A, wherever it stands, so bytes after it have no say;
    // readsAsUtf8Text strips such bytes only from the end.
    size_t end = 0;
    while (end < bytes.size() && bytes[end] != 0x00 && bytes[end] != 0x1A)
        ++end;
    int32_t multiByte = 0;
    // Plain ASCII is valid UTF-8 and so leaves here as well.
    if (validUtf8(bytes, end, &multiByte))
        return false;
    int32_t pairs = 0;
    for (size_t at = 0; at < end; ++at) {
        const uint8_t lead = bytes[at];
        // A lead byte without a fitting trail is passed over, not treated as an error. With 82 A0
        // 41, the first two bytes make one pair and the scan resumes at 41.
        if (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && at + 1 < end) {
            const uint8_t trail = bytes[at + 1];
            if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
                ++pairs;
                ++at;
            }
        }
    }
    return pairs >= kFewCharacters;
}

bool garbledByUtf8(const std::vector<uint8_t>& put, const std::vector<uint8_t>& onDisk)
{
    return readsAsUtf8Text(put) && readsAsShiftJisText(onDisk);
}

}  // namespace d88
