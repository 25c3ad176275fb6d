#pragma once
// Cutting a record file into lines, and what each line is: its kind, and for a point line the
// point. One field scanner serves the three kinds of point line.
#include <cstddef>

#include "import/record.h"

enum LineKind : int {
    Other = -1,
    DatedPoint = 1,
    RmcSentence = 2,
    Summary = 4,
    StampedPoint = 5,
};

// A line is read in pieces of at most LineCapacity − 1 bytes.
inline constexpr int LineCapacity = 256;

// Copies the line starting at pos into line (NUL-terminated, at most capacity − 1 bytes,
// terminator run included). Returns where the next line starts, or nullptr when this line
// ends the data.
const char* ReadLine(char* line, int capacity, const char* pos, const char* end);

// Classifies a NUL-terminated line; a Summary line's values are stored in record at once. The
// forms with a length are for a caller that has measured the line (strlen) already.
LineKind ClassifyLine(const char* line, size_t length, MeasureRecord& record);
LineKind ClassifyLine(const char* line, MeasureRecord& record);

// Reads a point line of the given kind. False when it is not a usable point
// (a number that does not read, a position that is not finite or out of range).
bool ParsePointLine(const char* line, size_t length, LineKind kind, TrackPoint& point);
bool ParsePointLine(const char* line, LineKind kind, TrackPoint& point);
