/*
 * Gives the map browser the record's place text, or an empty string when there is none.
 */
#include "map/placenote.h"

#include "import/record_place.h"
#include "map/explorer.h"

QString RecordPlaceText(const MeasureRecord& record)
{
    char text[PlaceTextSize];
    if (FormatRecordPlace(record, text, sizeof text) != 0) return {};
    return QString::fromUtf8(text);
}

void ShowPlaceOnMap(CExplorer1& browser, const MeasureRecord& record)
{
    browser.ShowPlace(RecordPlaceText(record));
}
