// Projection, plane measures and map datum against published example values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geo/area.h"
#include "geo/datum.h"
#include "geo/geodesic.h"
#include "geo/projection.h"

namespace {

// One published example: longitude and latitude in degrees, the zone GaussKrugerZone must give,
// and the plane values, with x compared against PlanePoint.first and y against PlanePoint.second.
struct ProjectionCase {
    double lon, lat;
    int zone;
    double x, y;  // northing, easting as printed (3 decimals)
};

// Runs MatchesPrintedValues once for each ProjectionCase in the Examples instantiation below.
class Projection : public testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, MatchesPrintedValues)
{
    const auto& c = GetParam();
    EXPECT_EQ(GaussKrugerZone(c.lon), c.zone);
    const PlanePoint p = GaussKrugerForward({c.lon, c.lat});
    // The 0.0005 tolerance is half a unit of the third printed decimal, so the result must round
    // to the printed value.
    EXPECT_NEAR(p.first, c.x, 0.0005);
    EXPECT_NEAR(p.second, c.y, 0.0005);
}

// At 114° on the equator, the central meridian of zone 38, the point maps to northing 0 and
// easting 500000. The last two cases lie 1.5° west of 114° and of 117°. Their northings agree
// exactly, and their eastings differ by exactly 1000000, as 500000 at 114° in zone 38 and 1500000
// at 117° in zone 39 do.
INSTANTIATE_TEST_SUITE_P(Examples, Projection,
                         testing::Values(ProjectionCase{114.0, 0.0, 38, 0.000, 500000.000},
                                         ProjectionCase{114.05, 22.55, 38, 2494705.043, 505142.962},
                                         ProjectionCase{117.0, 40.0, 39, 4429529.030, 1500000.000},
                                         ProjectionCase{112.5, 22.5, 38, 2489940.655, 345643.071},
                                         ProjectionCase{115.5, 22.5, 39, 2489940.655, 1345643.071}));

TEST(ProjectionZone, TruncatesTowardZeroAndSurvivesNonsense)
{
    EXPECT_EQ(GaussKrugerZone(0.0), 1);   // central meridian 3°
    EXPECT_EQ(GaussKrugerZone(-2.0), 0);  // central meridian 0°
    // 115.4999 stays in zone 38, while 115.5 is already zone 39 in the Projection cases, so a
    // longitude on the boundary goes to the eastern zone.
    EXPECT_EQ(GaussKrugerZone(115.4999), 38);
    // NaN, the infinities and longitudes far past 180° all give zone 0 rather than some huge
    // integer.
    EXPECT_EQ(GaussKrugerZone(NAN), 0);
    EXPECT_EQ(GaussKrugerZone(INFINITY), 0);
    EXPECT_EQ(GaussKrugerZone(1e300), 0);
}

TEST(ProjectionZone, GivenZoneKeepsNeighbouringPointsInOnePlane)
{
    // 115.5° projected with zone 38's meridian mirrors 112.5° about 114°.
    const PlanePoint p = GaussKrugerForwardInZone({115.5, 22.5}, 38);
    EXPECT_NEAR(p.first, 2489940.655, 0.0005);
    // 1000000 - 345643.071 = 654356.929, which is 500000 + 154356.929: the mirror of 112.5°'s
    // 500000 - 154356.929.
    EXPECT_NEAR(p.second, 1000000.0 - 345643.071, 0.0005);
    const PlanePoint q = GaussKrugerForwardInZone({114.05, 22.55}, GaussKrugerZone(114.05));
    const PlanePoint r = GaussKrugerForward({114.05, 22.55});
    // The check is exact equality, with no tolerance, so passing a point's own zone must follow
    // the same arithmetic as the plain forward projection.
    EXPECT_EQ(q.first, r.first);
    EXPECT_EQ(q.second, r.second);
}


// Laid out like the loader's points: the array form reads positions in place, stride apart.
struct StampedPosition {
    // The array call gets only the address of the first lon and sizeof(StampedPosition), 24 bytes,
    // as its stride. So lat must follow lon, and the stamp makes the stride wider than one pair of
    // doubles.
    double lon, lat;
    uint64_t stamp;
};

// The array form gives each point exactly the one-point form's bits.
void ExpectArrayMatchesOnePoint(const std::vector<StampedPosition>& positions, int zone, const std::string& what)
{
    const int n = int(positions.size());
    // One slot more than there are points, all set to -1, so any write past the last point shows
    // up in out[n].
    std::vector<PlanePoint> out(positions.size() + 1, PlanePoint{-1.0, -1.0});
    // &positions[0] needs at least one position, and each caller passes one or more.
    GaussKrugerForwardInZone(&positions[0].lon, sizeof(StampedPosition), n, zone, out.data());
    for (int i = 0; i < n; ++i) {
        const PlanePoint one = GaussKrugerForwardInZone({positions[i].lon, positions[i].lat}, zone);
        // Bits are compared, so a different sign of zero or a last-bit rounding difference between
        // the two forms fails here. ASSERT leaves the helper at the first bad point of the case.
        ASSERT_EQ(std::bit_cast<uint64_t>(out[i].first), std::bit_cast<uint64_t>(one.first)) << what << ", point " << i << " of " << n;
        ASSERT_EQ(std::bit_cast<uint64_t>(out[i].second), std::bit_cast<uint64_t>(one.second)) << what << ", point " << i << " of " << n;
    }
    EXPECT_EQ(out[n].first, -1.0) << what << ": written past the last point";
}

TEST(ProjectionOfMany, SameBitsAsOnePointAtATime)
{
    struct Case {
        const char* what;
        std::vector<GeoPoint> points;  // {lon, lat}
        // The zone is given rather than derived, so points far from its meridian are projected
        // too: the poles, the date line, and zone -40 for western longitudes.
        int zone;
    } cases[] = {
        {"one point", {{114.05, 22.55}}, 38},
        {"two points", {{114.05, 22.55}, {114.06, 22.56}}, 38},
        {"three points", {{114.05, 22.55}, {114.06, 22.56}, {114.07, 22.57}}, 38},
        {"equator, both zeros", {{113.0, 0.0}, {113.0, -0.0}, {114.0, -0.0}, {114.0, 0.0}, {115.0, 0.0}}, 38},
        {"near the poles", {{10.0, 89.9}, {10.0, -89.9}, {11.0, 89.9}, {12.0, -89.9}}, 4},
        {"poles and the date line", {{180.0, 90.0}, {-180.0, -90.0}, {180.0, -90.0}, {-180.0, 90.0}}, 1},
        {"zone edges", {{115.5, 22.5}, {112.5, 22.5}, {115.4999999, 40.0}, {112.5000001, 40.0}, {118.5, 40.0}}, 38},
        {"far from the central meridian", {{-179.9, 45.0}, {179.9, -45.0}, {0.0, 60.0}}, 1},
        {"latitude repeated, then changed", {{114.0, 22.5}, {114.1, 22.5}, {114.2, 22.5}, {114.2, 22.6}, {114.3, 22.6}, {114.3, 22.5}}, 38},
        {"latitudes a hair apart", {{114.0, 22.5}, {114.1, std::nextafter(22.5, 23.0)}, {114.2, 22.5 + 5e-13}}, 38},
        {"western and southern", {{-121.3, 44.07}, {-58.4, -34.6}, {-121.31, 44.07}}, -40},
    };
    for (const Case& c : cases) {
        std::vector<StampedPosition> positions;
        // The stamp stays 0 throughout, because only the stride matters.
        for (const GeoPoint& p : c.points) positions.push_back({p.lon, p.lat, 0});
        ExpectArrayMatchesOnePoint(positions, c.zone, c.what);
    }

    // A full record's worth, over block boundaries, with some latitudes repeated as receivers do;
    // every count from 1 to 40 and around 256 takes each way through the loop's ends.
    std::mt19937_64 random(11);
    // With the fixed seed, every run draws the same points. step moves a coordinate by at most
    // 0.0005° at a time.
    std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-180.0, 180.0), step(-0.0005, 0.0005);
    std::vector<StampedPosition> world, field;
    for (int i = 0; i < 3599; ++i) {
        world.push_back({lon(random), lat(random), 0});
        // Here random() calls the engine itself. About one step in four keeps the previous
        // latitude bit for bit.
        const bool sameLatitude = !field.empty() && random() % 4 == 0;
        // The walk starts at 113.6°, 34.8° and takes 3599 points in all.
        field.push_back(field.empty() ? StampedPosition{113.6, 34.8, 0}
                                      : StampedPosition{field.back().lon + step(random),
                                                        sameLatitude ? field.back().lat : field.back().lat + step(random), 0});
    }
    ExpectArrayMatchesOnePoint(world, 38, "anywhere on earth");
    // The walk stays near 113.6°, so it is projected in its own zone. The prefixes below use zone
    // 38 regardless.
    ExpectArrayMatchesOnePoint(field, GaussKrugerZone(113.6), "a walked field");
    for (const size_t n : {1, 2, 3, 4, 5, 17, 40, 255, 256, 257, 258, 511, 513}) {
        ExpectArrayMatchesOnePoint(std::vector<StampedPosition>(field.begin(), field.begin() + n), 38,
                                   "the first " + std::to_string(n) + " of a field");
    }
}

TEST(DegreeMinutes, ConvertsRmcValues)
{
    // 2232.5 reads as 22 degrees and 32.5 minutes, 22.541666…°. 11403.0 reads as 114 degrees and 3
    // minutes, 114.05°.
    EXPECT_NEAR(DegMinToDegrees(2232.5), 22.0 + 32.5 / 60.0, 1e-12);
    EXPECT_NEAR(DegMinToDegrees(11403.0), 114.05, 1e-12);
    EXPECT_EQ(DegMinToDegrees(0.0), 0.0);
    // A negative value keeps its sign on both parts: -2232.5 gives -22 degrees and -32.5 minutes.
    EXPECT_NEAR(DegMinToDegrees(-2232.5), -(22.0 + 32.5 / 60.0), 1e-12);  // truncation toward zero
    EXPECT_TRUE(std::isnan(DegMinToDegrees(NAN)));
}

// The degrees are trunc(trunc(v) / 100) to the bit, sign of zero included, wherever the
// conversion takes a shorter road to them.
TEST(DegreeMinutes, SameBitsAsTheTruncatingFormula)
{
    auto formula = [](double v) {
        // Worked example: 2232.5 truncates to 2232, giving 22.32 and then 22 degrees; 2232.5 -
        // 2200 = 32.5 minutes, so the result is 22.541666…. Truncating v before dividing sends
        // 199.99999999999997 to 199 and then to degree 1.
        const double d = std::trunc(std::trunc(v) / 100.0);
        return d + (v - 100.0 * d) / 60.0;
    };
    // For -0.0 the formula gives d = -0.0, but -0.0 - (-0.0) is +0.0 and -0.0 + 0.0 is +0.0, so
    // the conversion must return positive zero. For the infinities, inf - inf gives NaN, and those
    // bits must match as well.
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 99.999999, 100.0, -100.0, 199.99999999999997,
                                  8959.99999, 18000.0, 1099511627775.5, 1099511627776.0, -1099511627777.0,
                                  9007199254740991.0, 1e300, -1e300, INFINITY, -INFINITY};
    // 200000 values of alternating sign, each about 0.0137 larger than the last, plus a tiny extra
    // term so that few of them are round decimals.
    for (int i = 0; i < 200000; ++i) values.push_back((i % 2 ? -1 : 1) * (i * 0.0137 + i * 1e-9));
    // 2^i - 1 and 99.5·2^i for i up to 63 go past 2^53. Beyond that point doubles keep no
    // fraction, and dividing by 100 rounds.
    for (int i = 0; i < 64; ++i) values.push_back(std::ldexp(1.0, i) - 1.0), values.push_back(std::ldexp(1.0, i) * 99.5);
    for (const double v : values) EXPECT_EQ(std::bit_cast<uint64_t>(DegMinToDegrees(v)), std::bit_cast<uint64_t>(formula(v))) << v;
}

struct RingCase {
    // area is checked against PolygonArea, curve against PolylineLength over the points in order
    // with no closing segment, and straight against the distance from the first point to the last.
    const char* what;
    std::vector<PlanePoint> points;
    double area, curve, straight;
};

class PlaneMeasures : public testing::TestWithParam<RingCase> {};

TEST_P(PlaneMeasures, AreaCurveAndStraight)
{
    const auto& c = GetParam();
    const auto n = uint32_t(c.points.size());
    EXPECT_DOUBLE_EQ(PolygonArea(c.points.data(), n), c.area) << c.what;
    EXPECT_DOUBLE_EQ(PolylineLength(c.points.data(), n), c.curve) << c.what;
    // PlaneDistance needs a first and a last point, so for the empty case the test supplies the
    // expected 0 itself.
    EXPECT_DOUBLE_EQ(n ? PlaneDistance(c.points.front(), c.points.back()) : 0.0, c.straight) << c.what;
    // Signed parts that cancel, as in the collinear and figure-of-eight cases, must still give
    // +0.0.
    EXPECT_FALSE(std::signbit(PolygonArea(c.points.data(), n))) << c.what << ": no negative zero";
}

// Both square orientations give area 1, so the area carries no sign. Curve is 3 because the ring
// is not closed back to its start. In the figure of eight the two lobes cancel to area 0, and its
// segments are √8, 2 and √8. Repeated points add zero-length segments and no area.
INSTANTIATE_TEST_SUITE_P(
    Examples, PlaneMeasures,
    testing::Values(RingCase{"unit square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1, 3, 1},
                    RingCase{"unit square anticlockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, 3, 1},
                    RingCase{"collinear", {{0, 0}, {1, 1}, {2, 2}}, 0, std::sqrt(8.0), std::sqrt(8.0)},
                    RingCase{"two points", {{0, 0}, {3, 4}}, 0, 5, 5},
                    RingCase{"one point", {{7, 7}}, 0, 0, 0},
                    RingCase{"none", {}, 0, 0, 0},
                    RingCase{"3-4-5 triangle", {{0, 0}, {3, 4}, {3, 0}}, 6, 9, 3},
                    RingCase{"repeated points", {{0, 0}, {3, 4}, {3, 4}, {3, 0}, {3, 0}}, 6, 9, 3},
                    RingCase{"figure of eight", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0, 2 * std::sqrt(8.0) + 2, 2}));

// The walked length adds the segments one by one in path order, whatever computes them.
TEST(PlaneMeasures, WalkedLengthHasTheBitsOfTheSegmentBySegmentSum)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> step(-3.0, 3.0);
    // Starts at the Projection example's plane values and moves up to 3 m in each coordinate per
    // step.
    std::vector<PlanePoint> path = {{505142.962, 2494705.043}};
    for (int i = 1; i < 3599; ++i) path.push_back({path.back().first + step(random), path.back().second + step(random)});
    // Makes one segment of length zero.
    path[10] = path[9];  // standing still
    // n runs from 0 to 12, then jumps to 257, then takes 3598 and 3599, and stops at 3600.
    for (uint32_t n = 0; n <= 3599; n = n < 12 ? n + 1 : n == 12 ? 257 : n == 257 ? 3598 : n + 1) {
        double sum = 0.0;
        for (uint32_t i = 0; i + 1 < n; ++i) {
            // Differences are made positive before squaring, the same way for every segment of the
            // reference sum.
            const double dx = std::fabs(path[i].first - path[i + 1].first), dy = std::fabs(path[i].second - path[i + 1].second);
            sum += std::sqrt(dx * dx + dy * dy);
        }
        // Bit equality holds only if the segments are added one at a time in path order, as the
        // loop above adds them.
        EXPECT_EQ(std::bit_cast<uint64_t>(PolylineLength(path.data(), n)), std::bit_cast<uint64_t>(sum)) << n << " points";
    }
}

TEST(Mu, HundredMetreSquareInMu)
{
    // The sides are 100 m, so the area is exactly 10000 m². The ASSERT keeps the bit check below
    // from running on any other value.
    const PlanePoint square[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    const double area = PolygonArea(square, 4);
    ASSERT_EQ(area, 10000.0);
    // 1 mu = 10000/15 m². The instrument's factor is that in single precision: 666.66668701171875
    // = (2000 + 2^-14) / 3. So 10000 m² = 30000 / (2000 + 2^-14) mu = 14.99999954223634209…,
    // which rounds to the double 14.999999542236342 (the exact 15 would mean a different factor).
    EXPECT_EQ(area / SquareMetresPerMu, 14.999999542236342);
}

// Input in WGS 84, followed by the GCJ and BD values printed for that input.
struct DatumCase {
    double lat, lon;
    double gcjLat, gcjLon;
    double bdLat, bdLon;
};

class Datum : public testing::TestWithParam<DatumCase> {};

TEST_P(Datum, MatchesPrintedValues)
{
    const auto& c = GetParam();
    // lat and lon receive each conversion's output in turn.
    double lat = 0, lon = 0;
    WgsToGcj(c.lat, c.lon, &lat, &lon);
    // 5e-10 is half a unit of the ninth printed decimal.
    EXPECT_NEAR(lat, c.gcjLat, 5e-10);
    EXPECT_NEAR(lon, c.gcjLon, 5e-10);
    WgsToBd(c.lat, c.lon, &lat, &lon);
    EXPECT_NEAR(lat, c.bdLat, 5e-10);
    EXPECT_NEAR(lon, c.bdLon, 5e-10);
}

// 60°N 100°E lies outside the box, so GCJ returns the input unchanged, while the BD conversion
// still moves it to 60.00585°, 100.00659°.
INSTANTIATE_TEST_SUITE_P(Examples, Datum,
                         testing::Values(DatumCase{22.55, 114.05, 22.547268203, 114.055103931, 22.552934822, 114.061657230},
                                         DatumCase{39.9, 116.4, 39.901403530, 116.406242785, 39.907733782, 116.412628029},
                                         DatumCase{60.0, 100.0, 60.0, 100.0, 60.005850000, 100.006590000}));

TEST(Datum, BoxEdgesCountAsInside)
{
    // The box's extreme latitude and longitude count as inside. One unit of the last printed digit
    // beyond either one is outside.
    EXPECT_FALSE(IsOutsideChina(0.8293, 72.004));
    EXPECT_FALSE(IsOutsideChina(55.8271, 137.8347));
    EXPECT_TRUE(IsOutsideChina(0.8292, 100.0));
    EXPECT_TRUE(IsOutsideChina(30.0, 137.8348));
    double lat = 0, lon = 0;
    // The point on the edge is also shifted by the conversion, so WgsToGcj uses the same box as
    // IsOutsideChina.
    WgsToGcj(0.8293, 72.004, &lat, &lon);
    EXPECT_NE(lat, 0.8293);
    EXPECT_NE(lon, 72.004);
}

// Rings with the area and perimeter GeographicLib's Planimeter tool prints for them.
struct GeodesicCase {
    // Area is in square metres and perimeter in metres, for the ring closed back to its first
    // point: two points 1000 m apart give 2000 m.
    const char* name;
    std::vector<GeoPoint> ring;  // {lon, lat}
    double area, perimeter;
};

// Prints the case's name in test output instead of its bytes.
void PrintTo(const GeodesicCase& c, std::ostream* out) { *out << c.name; }

class Geodesic : public testing::TestWithParam<GeodesicCase> {};

TEST_P(Geodesic, MatchesPlanimeterInEitherDirection)
{
    const GeodesicCase& c = GetParam();
    const GeodesicFigures forward = GeodesicRing(c.ring.data(), uint32_t(c.ring.size()));
    // The tolerances are 1e-3 m² for the area and 1e-6 m for the perimeter.
    EXPECT_NEAR(forward.area, c.area, 1e-3);
    EXPECT_NEAR(forward.perimeter, c.perimeter, 1e-6);
    // Walking the ring backwards flips its orientation, yet the area must stay the same positive
    // value.
    const std::vector<GeoPoint> reversed(c.ring.rbegin(), c.ring.rend());
    const GeodesicFigures backward = GeodesicRing(reversed.data(), uint32_t(reversed.size()));
    EXPECT_NEAR(backward.area, c.area, 1e-3);
    EXPECT_NEAR(backward.perimeter, c.perimeter, 1e-6);
}

// The generator uses name as the test's name, so names hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Planimeter, Geodesic,
    testing::Values(
        // 1000 m east and 1000 m north of 40° N 116° E (GeodSolve), as a longitude-latitude box.
        GeodesicCase{"square_1km_at_40N",
                     {{116, 40}, {116.0117104441685, 40}, {116.0117104441685, 40.009006192008812}, {116, 40.009006192008812}},
                     999934.3010, 3999.868598086},
        GeodesicCase{"degree_triangle_on_equator", {{0, 0}, {1, 0}, {0, 1}}, 6154854786.7214, 378793.447642413},
        GeodesicCase{"triangle_at_45N", {{120, 45}, {120, 45.5}, {121, 45.5}}, 2171541777.2036, 229904.653741260},
        GeodesicCase{"two_points_there_and_back", {{116, 40}, {116, 40.009006192008812}}, 0.0, 2000.0},
        GeodesicCase{"one_point", {{116, 40}}, 0.0, 0.0}),
    [](const testing::TestParamInfo<GeodesicCase>& info) { return info.param.name; });

TEST(Geodesic, PositionsOutOfRangeAreLeftOut)
{
    // The NaN longitude, the 95° latitude and the 200° longitude are left out. That leaves the
    // degree triangle on the equator, and hence its area.
    const std::vector<GeoPoint> ring = {{0, 0}, {NAN, 0}, {1, 0}, {0, 95}, {0, 1}, {200, 0}};
    EXPECT_NEAR(GeodesicRing(ring.data(), uint32_t(ring.size())).area, 6154854786.7214, 1e-3);
}

}  // namespace
