/*
 * Finds and formats the place nearest a record's centre, leaving out empty on every failure.
 */
#include "import/record_place.h"

int RecordNearestPlace(const MeasureRecord& record, Place* place)
{
    if (record.pointCount < 1) return -1;
    const GeoPoint centre = RecordCentre(record);
    return NearestPlace(centre.lat, centre.lon, place);
}

int FormatRecordPlace(const MeasureRecord& record, char* out, size_t size)
{
    // With no room at all, out is left untouched.
    if (size == 0) return -1;
    Place place{};
    if (RecordNearestPlace(record, &place) == 0 && FormatPlace(place, out, size) == 0) return 0;
    out[0] = '\0';
    return -1;
}
