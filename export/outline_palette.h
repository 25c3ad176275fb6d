#pragma once
// The colours a record's outline is drawn in, on the window's result panel and in the report.
#include <QColor>

inline const QColor kOutlineColour(67, 110, 238);
inline const QColor kClosingLineColour(255, 0, 0);  // from the last point back to the first
inline const QColor kStartMarkerColour(255, 255, 0);
inline const QColor kEndMarkerColour(0, 255, 0);
