/*
 * Writes a record as WKT: its outline as a point, line or polygon, its track as a LINESTRING M
 * whose measure is seconds since 1970 in UTC, and its time as ISO 8601 text. Positions are written
 * longitude first, and an empty string means there is nothing to write.
 */
#include "publish/publish_geometry.h"

#include <charconv>

#include "import/record_time.h"
#include "import/stamp.h"

namespace {

void PutNumber(std::string& out, double v)
{
    char text[32];
    // to_chars gives the shortest text that reads back as the same double, and 32 characters hold
    // any of them.
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.append(text, result.ptr);
}

void PutPosition(std::string& out, const TrackPoint& p)
{
    PutNumber(out, p.lon);
    out += ' ';
    PutNumber(out, p.lat);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d)
{
    // Counting years from March puts the leap day at the end of the year: 1970-01-01 gives 0 and
    // 2000-03-01 gives 11017.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct StampTime {
    int year, month, day, hour, minute, second;
};

bool ReadStamp(uint64_t stamp, StampTime& t)
{
    const StampFields f = UnpackStamp(stamp);
    // The year is checked before the cast, so a huge year cannot wrap into int.
    if (f.year > 9999) return false;
    t = {int(f.year), f.month, f.day, f.hour, f.minute, f.second};
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return t.year >= 1900 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= kDays[t.month - 1] &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// Seconds since 1970 on the stamp's own clock (UTC or local).
long long StampSeconds(const StampTime& t)
{
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

std::string RecordGeometryWkt(const MeasureRecord& record)
{
    // The count is clamped to 0..MaxPointCount before any point is read.
    const int count = record.pointCount < 0 ? 0 : record.pointCount > MaxPointCount ? MaxPointCount : record.pointCount;
    if (count == 0) return "";
    std::string wkt;
    wkt.reserve(size_t(count) * 40 + 32);
    if (count == 1) {
        wkt = "POINT(";
        PutPosition(wkt, record.points[0]);
        return wkt + ")";
    }
    // Only area records with three or more points become polygons; Vehicle and Distance records,
    // and any two points, stay lines.
    const bool polygon = record.type != Vehicle && record.type != Distance && count >= 3;
    wkt = polygon ? "POLYGON((" : "LINESTRING(";
    for (int i = 0; i < count; ++i) {
        if (i) wkt += ',';
        PutPosition(wkt, record.points[i]);
    }
    if (polygon) {
        // The ring is closed by repeating the first point, so points A, B, C give
        // POLYGON((A,B,C,A)).
        wkt += ',';
        PutPosition(wkt, record.points[0]);
        wkt += ')';
    }
    return wkt + ")";
}

std::string RecordTrackWkt(const MeasureRecord& record)
{
    const int count = record.pointCount < 0 ? 0 : record.pointCount > MaxPointCount ? MaxPointCount : record.pointCount;
    if (count < 2) return "";
    CivilTime first{};
    if (!PointTime(record, 0, first)) return "";
    // One offset for the record: a measurement does not cross a change of the clocks.
    const long offset = record.stampsUtc ? 0 : first.utcOffset;
    std::string wkt = "LINESTRING M(";
    wkt.reserve(size_t(count) * 52 + 16);
    for (int i = 0; i < count; ++i) {
        StampTime t{};
        // A single unreadable stamp leaves the whole track empty.
        if (!ReadStamp(record.points[i].stamp, t)) return "";
        if (i) wkt += ',';
        PutPosition(wkt, record.points[i]);
        wkt += ' ';
        PutNumber(wkt, double(StampSeconds(t) - offset));
    }
    return wkt + ")";
}

std::string RecordTimeText(const MeasureRecord& record)
{
    CivilTime time{};
    return RecordTime(record, time) ? Iso8601(time) : "";
}
