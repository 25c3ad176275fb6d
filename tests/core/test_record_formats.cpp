// The table of formats: rows a library registers come after the core's, once, and a path's
// extension chooses the first row of the command among all of a row's suffixes.
#include <gtest/gtest.h>

#include <string>

#include "export/record_formats.h"

namespace {

TEST(RecordFormats, RegisteredRowsFollowTheCoresOnceAndAnyOfTheirSuffixesChoosesThem)
{
    const size_t core = RecordFormats().size();
    static constexpr RecordFormat kRows[] = {
        {"tif", "tif", "tiff;tf", "(*.tif)", "测量记录", "tiff", "ok", nullptr, ExportCommand::Picture},
        // A known id is left out, whatever else the row says.
        {"dxf", "dxf2", "", "(*.dxf2)", "", nullptr, "", nullptr, ExportCommand::Cad},
    };
    RegisterRecordFormats(kRows);
    RegisterRecordFormats(kRows);
    ASSERT_EQ(RecordFormats().size(), core + 1);
    const RecordFormat* tif = &RecordFormats()[core];
    EXPECT_STREQ(tif->id, "tif");
    EXPECT_STREQ(FindRecordFormat(RecordFormats(), "dxf")->suffix, "dxf");

    const struct {
        ExportCommand command;
        std::string path;
        const char* id;  // nullptr: no row
    } cases[] = {
        {ExportCommand::Picture, "a.tif", "tif"},
        {ExportCommand::Picture, "/d/a.TIFF", "tif"},
        {ExportCommand::Picture, "a.tf", "tif"},
        {ExportCommand::Picture, "a.t", nullptr},
        {ExportCommand::Picture, "a.tiffx", nullptr},
        {ExportCommand::Picture, "a.tif/b", nullptr},
        {ExportCommand::Picture, "a", nullptr},
        {ExportCommand::Cad, "a.tif", nullptr},
        // Of rows sharing a suffix, the first: WGS-84 before the CGCS2000 zone.
        {ExportCommand::Gis, "a.GPKG", "gpkg"},
        {ExportCommand::Gis, "a.shp", "shp"},
        {ExportCommand::Cad, "a.gpkg", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RecordFormat* format = FormatForPath(RecordFormats(), c.command, c.path);
        if (c.id == nullptr)
            EXPECT_EQ(format, nullptr) << format->id;
        else
            EXPECT_STREQ(format ? format->id : "(none)", c.id);
    }
}

}  // namespace
