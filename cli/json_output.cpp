/*
 * Serializes one MeasureRecord as a single-line JSON object for the converter's --json output.
 * RecordJson grows one std::string through the Put helpers: PutKey adds the separating comma and
 * the quoted key, and the value writer that follows adds the value. Figures derived at output time
 * follow the record's own fields: geodesic area and perimeter, the nearest place and the local
 * date-time. Per-point coordinates are added only when asked for.
 */
#include "cli/json_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "cli/printable.h"
#include "import/name_text.h"
#include "import/record_geodesy.h"
#include "import/record_time.h"
#include "import/record_place.h"

namespace {

void PutNumber(std::string& out, double v)
{
    // JSON has no NaN or infinity, so non-finite values are written as null.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[32];
    // to_chars without a format gives the shortest text that reads back to the same double, e.g.
    // 0.1 rather than 0.10000000000000001; 32 characters hold any double in that form.
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.append(text, result.ptr);
}

void PutInteger(std::string& out, long long v)
{
    // 24 characters hold any long long; its longest text is 20 characters with the sign.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.append(text, result.ptr);
}

void PutString(std::string& out, const char* text)
{
    out += '"';
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const unsigned char c = *s;
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++s;
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++s;
        } else if (c < 0x80) {
            out += char(c);
            ++s;
        } else if (const size_t n = Utf8SequenceLength(reinterpret_cast<const char*>(s))) {
            if (const unsigned codePoint = Utf8CodePoint(s, n); IsHiddenControl(codePoint)) {
                std::snprintf(escape, sizeof escape, "\\u%04x", codePoint);
                out += escape;
            } else {
                out.append(reinterpret_cast<const char*>(s), n);
            }
            s += n;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++s;
        }
    }
    out += '"';
}

void PutKey(std::string& out, const char* key)
{
    // A comma goes before every key but an object's first, which directly follows its '{'. So out
    // must not be empty when this is called.
    if (out.back() != '{') out += ',';
    out += '"';
    out += key;
    out += "\":";
}

}  // namespace

std::string RecordJson(const MeasureRecord& r, bool withPoints, const char* archived)
{
    std::string out = "{";
    PutKey(out, "path"), PutString(out, r.path);
    PutKey(out, "nameKey"), PutInteger(out, r.nameKey);
    PutKey(out, "type"), PutInteger(out, r.type);
    const std::pair<const char*, int> integers[] = {
        {"year", r.year}, {"month", r.month}, {"day", r.day}, {"hour", r.hour},
        {"minute", r.minute}, {"second", r.second}, {"pointCount", r.pointCount}};
    for (const auto& [key, value] : integers) PutKey(out, key), PutInteger(out, value);
    const std::pair<const char*, double> numbers[] = {
        {"area", r.area}, {"areaMu", r.areaMu}, {"curveLength", r.curveLength},
        {"straightLength", r.straightLength}, {"calcArea", r.calcArea}, {"calcAreaMu", r.calcAreaMu},
        {"calcCurveLength", r.calcCurveLength}, {"calcStraightLength", r.calcStraightLength},
        {"mapCenterLat", r.mapCenterLat}, {"mapCenterLon", r.mapCenterLon}, {"minX", r.minX},
        {"minY", r.minY}, {"maxX", r.maxX}, {"maxY", r.maxY}, {"width", r.width},
        {"height", r.height}, {"extent", r.extent}};
    for (const auto& [key, value] : numbers) PutKey(out, key), PutNumber(out, value);
    const RecordGeodesicFigures geodesic = RecordGeodesic(r);
    PutKey(out, "geodesicArea"), PutNumber(out, geodesic.geodesicArea);
    PutKey(out, "geodesicAreaMu"), PutNumber(out, geodesic.geodesicAreaMu);
    PutKey(out, "geodesicPerimeter"), PutNumber(out, geodesic.geodesicPerimeter);
    PutKey(out, "place");
    // RecordNearestPlace returns 0 when it found a place; any other result writes null.
    if (Place place{}; RecordNearestPlace(r, &place) == 0) {
        out += '{';
        PutKey(out, "name"), PutString(out, place.name);
        PutKey(out, "province"), PutString(out, place.province);
        PutKey(out, "country"), PutString(out, place.country);
        PutKey(out, "distance"), PutNumber(out, place.distance);
        out += '}';
    } else {
        out += "null";
    }
    // The record's time with its zone (year … second are local, an RMC stamp converted from UTC).
    PutKey(out, "datetime");
    // null when RecordTime cannot give the record a time.
    if (CivilTime t; RecordTime(r, t))
        PutString(out, Iso8601(t).c_str());
    else
        out += "null";
    if (withPoints) {
        PutKey(out, "points");
        out += '[';
        // Points are written in record order, 0 to pointCount−1. Each takes its map point
        // (MapPointOf) and its plane pair from the same index.
        for (int i = 0; i < r.pointCount; ++i) {
            if (i) out += ',';
            const GeoPoint map = MapPointOf(r, i);
            out += '{';
            PutKey(out, "lat"), PutNumber(out, r.points[i].lat);
            PutKey(out, "lon"), PutNumber(out, r.points[i].lon);
            PutKey(out, "stamp"), out += std::to_string(r.points[i].stamp);
            PutKey(out, "mapLat"), PutNumber(out, map.lat);
            PutKey(out, "mapLon"), PutNumber(out, map.lon);
            PutKey(out, "x"), PutNumber(out, r.planePoints[i].first);
            PutKey(out, "y"), PutNumber(out, r.planePoints[i].second);
            out += '}';
        }
        out += ']';
    }
    // The archive key appears only when a status string is passed, e.g. ConvertArchive::Store's
    // "new" or "known".
    if (archived) PutKey(out, "archive"), PutString(out, archived);
    // The closing newline makes each record one line of JSON Lines.
    out += "}\n";
    return out;
}
