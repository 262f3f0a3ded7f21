/*
 * Walks a JPEG's segments from SOI, hopping over each by its length, and counts the start-of-scan
 * markers. The entropy-coded data after a scan's header carry no length, so they are stepped
 * through byte by byte to the next marker, where the hopping resumes.
 */
#include "guard/jpeg_scans.h"

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
constexpr unsigned char kFirstRestart = 0xD0, kLastRestart = 0xD7, kTemporary = 0x01;
constexpr unsigned char kStuffed = 0x00;

bool stands_alone(unsigned char code) {
    return code == kStartOfImage || code == kEndOfImage || code == kTemporary ||
           (code >= kFirstRestart && code <= kLastRestart);
}

}  // namespace

std::uint32_t jpeg_scan_count(const void* data, std::size_t size, std::uint32_t most) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size < 2 || bytes[0] != kMarker || bytes[1] != kStartOfImage) return 0;
    std::uint32_t scans = 0;
    std::size_t at = 2;
    while (at + 1 < size && scans <= most) {
        if (bytes[at] != kMarker) return scans;  // no marker where one must be: damage
        const unsigned char code = bytes[at + 1];
        at += 2;
        // Steps back one so that the second 0xFF can open the marker: in FF FF DA the next turn
        // reads FF DA.
        if (code == kMarker) {  // fill bytes before a marker
            --at;
            continue;
        }
        if (code == kEndOfImage) return scans;
        if (stands_alone(code)) continue;
        if (at + 2 > size) return scans;
        const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
        // Compared with what is left rather than added to `at` first, so the sum cannot wrap; a
        // length below 2 would not even cover itself.
        if (length < 2 || length > size - at) return scans;
        at += length;
        if (code != kStartOfScan) continue;
        ++scans;
        // The entropy-coded data run to the next marker that is neither a
        // stuffed byte nor a restart.
        while (at + 1 < size) {
            if (bytes[at] == kMarker && bytes[at + 1] != kStuffed &&
                !(bytes[at + 1] >= kFirstRestart && bytes[at + 1] <= kLastRestart))
                break;
            ++at;
        }
    }
    return scans;
}
