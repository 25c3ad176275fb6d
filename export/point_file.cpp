/*
 * Formats each point but the last into a stack buffer with std::to_chars, hands the buffer to
 * SafeFile whenever less than one longest line is left, and commits after a last write.
 */
#include "export/point_file.h"

#include <cerrno>
#include <charconv>
#include <limits>

#include "export/safe_file.h"
#include "export/writer_input.h"

namespace {

constexpr int kDecimals = 6;
// Longest fixed form of a double: sign, 309 integer digits, point, decimals.
constexpr int kMaxNumberChars = 1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + kDecimals;
// A number takes at most 317 chars (max_exponent10 is 308), so a line takes at most 636; flushing
// before less than that is left keeps every append inside the buffer.
constexpr int kMaxLineChars = 2 * kMaxNumberChars + 2;
constexpr int kBufferChars = 32 * 1024;

// std::to_chars is locale-independent and rounds exactly as printf's "%.6f" does.
char* AppendNumber(char* out, double value)
{
    return std::to_chars(out, out + kMaxNumberChars, value, std::chars_format::fixed, kDecimals).ptr;
}

}  // namespace

int ExportPointFile(const char* path, const MeasureRecord& record, int* error)
{
    if (path == nullptr || !HasValidPointCount(record))
        return ReportFailure(error, EINVAL);
    SafeFile file;
    if (file.Open(path, error) != 0)
        return -1;

    char buffer[kBufferChars];
    char* end = buffer;
    for (int i = 0; i + 1 < record.pointCount; ++i) {
        if (buffer + kBufferChars - end < kMaxLineChars) {
            if (file.Write(buffer, size_t(end - buffer), error) != 0)
                return -1;
            end = buffer;
        }
        end = AppendNumber(end, record.points[i].lat);
        *end++ = ',';
        end = AppendNumber(end, record.points[i].lon);
        *end++ = '\n';
    }
    // Writes what the loop left, which is nothing for a record of 0 or 1 point, before Commit.
    if (file.Write(buffer, size_t(end - buffer), error) != 0)
        return -1;
    return file.Commit(error);
}
