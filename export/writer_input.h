#pragma once
// Input checks shared by the file writers.
#include "import/record.h"

// Whether the record's pointCount stays inside its point arrays.
inline bool HasValidPointCount(const MeasureRecord& record)
{
    return record.pointCount >= 0 && record.pointCount <= PointCapacity;
}
