#pragma once
// The converter's JSON Lines output: one object per record.
#include <string>

#include "import/record.h"

// The record as one JSON object and its line end: its fields under their own names, its figures
// on the ellipsoid, its nearest place (or null), its time with its offset (or null), with
// withPoints every point, and with archived ("new" or "known", the record was stored in an
// archive) that word under "archive". Numbers are in their shortest form that reads back exactly
// (null where not finite); bytes of a text that are not UTF-8, control bytes, C1 and
// bidirectional controls are written as \uXXXX escapes.
std::string RecordJson(const MeasureRecord& record, bool withPoints, const char* archived = nullptr);
