#pragma once
// A point's time stamp YYYYMMDDhhmmss packed into one unsigned number, and its fields again.
#include <cstdint>

struct StampFields {
    uint64_t year;  // whatever is above the month's digits
    int month, day, hour, minute, second;
};

// The fields as they were read, out of range or negative ones included: a negative field wraps
// around as the signed sum would.
constexpr uint64_t PackStamp(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    return uint64_t(year) * 10000000000u + uint64_t(month) * 100000000u + uint64_t(day) * 1000000u +
           uint64_t(hour) * 10000u + uint64_t(minute) * 100u + uint64_t(second);
}

// A date with its time as the hhmmss an RMC sentence gives.
constexpr uint64_t PackStamp(int64_t year, int64_t month, int64_t day, uint64_t hhmmss)
{
    return PackStamp(year, month, day, 0, 0, 0) + hhmmss;
}

constexpr StampFields UnpackStamp(uint64_t stamp)
{
    return {stamp / 10000000000u,      int(stamp / 100000000u % 100), int(stamp / 1000000u % 100),
            int(stamp / 10000u % 100), int(stamp / 100u % 100),       int(stamp % 100)};
}
