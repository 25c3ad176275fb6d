#pragma once
// What a record file's name says: whether it is one, the measurement type, the time.
#include "import/record.h"

// Name rules: sets type, the date and time (when the name carries one) and nameKey.
bool CheckFileName(const char* path, MeasureRecord& record);

// 0: Chinese form read, 1: track form read, −1: no time in the path (nothing set).
int ParseNameTime(const char* path, MeasureRecord& record);
