#pragma once
// Reads one instrument record file into a MeasureRecord.
//
// The pieces, each in its own file: the number readers (number_scan), the Chinese words
// (record_words), what a name says (record_name), lines and their kinds with one field scanner
// for the three point syntaxes (line_kinds), summary lines (summary_lines), and what follows
// reading (record_completion).
//
// Each point is projected at load time, since the area, lengths and extents need every plane
// point; its map position only when read (record_completion.cpp says how and why).
#include <cstddef>

#include "import/record.h"

// Why a load failed, for callers that tell the user.
enum class LoadFailure : int {
    None = 0,
    NotRecordName,  // name lacks ".nmea", or the path has no separator
    PathTooLong,    // longer than a record's path holds
    CannotOpen,     // missing, unreadable, or not a regular file
    CannotRead,     // a read error part-way
    NoPoints,       // no point line in the file
};

// A record file is read to at most this many bytes and then treated as if it ended there. The
// largest real record (3599 points amid a receiver's other sentences, about 2 KB a second) is a
// few megabytes; 64 MiB leaves ten times that, while a hostile 2 GB file costs a fraction of a
// second instead of seconds, and 200 of them a folder import of seconds instead of minutes.
inline constexpr long long MaxRecordFileBytes = 64LL * 1024 * 1024;

// 0: record cleared and filled. −1: not loaded; record's content is meaningless.
int LoadRecordFile(const char* path, MeasureRecord& record, LoadFailure* why = nullptr);

// The same from a file's bytes already in memory (an archived record file): path gives the
// record's path and name rules, data the content, read to at most MaxRecordFileBytes.
int LoadRecordBytes(const char* path, const void* data, size_t size, MeasureRecord& record,
                    LoadFailure* why = nullptr);
