/*
 * Keeps one table of export formats, seeded with the core rows on first use and extended by
 * registrations. Lookups by id or by a path's extension scan the table in order, so an earlier row
 * wins. GIS and report rows reach their writers through module slots. For the files a GIS export
 * touches and the names it refuses, GIS rows defer to the GIS name helpers; other rows write only
 * their target.
 */
#include "export/record_formats.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "export/dxf_writer.h"
#include "export/gis_names.h"
#include "export/path_extension.h"
#include "export/point_file.h"
#include "export/writer_module.h"

namespace {

// static_cast picks the overload whose type is RecordWriter and does not compile if the writer's
// signature differs.
constexpr RecordWriter kDxfWriter = static_cast<RecordWriter>(&WriteDxfFile);
constexpr RecordWriter kPointFileWriter = static_cast<RecordWriter>(&ExportPointFile);

// The GIS module's slots: 0 writes WGS-84, 1 the record's CGCS2000 zone.
constexpr RecordWriter GisWgs84Writer = ModuleWriter<WriterModule::Gis, 0>;
constexpr RecordWriter GisZonePlaneWriter = ModuleWriter<WriterModule::Gis, 1>;
constexpr RecordWriter ReportWriter = ModuleWriter<WriterModule::Report, 0>;
constexpr WriterModule Gis = WriterModule::Gis;

constexpr const char* GisSaved = "已成功导出为GIS文件，谢谢！";

constexpr RecordFormat kCoreFormats[] = {
    {"dxf", "dxf", "", "(*.dxf)", "工程制图", nullptr, "已成功导出为CAD文件，谢谢！", kDxfWriter, ExportCommand::Cad},
    {"csv", "csv", "", "(*.csv)", "EXCEL表格", nullptr, "已成功导出为EXCEL文件，谢谢！", kPointFileWriter,
     ExportCommand::Excel},
    {"gpkg", "gpkg", "", "GeoPackage (*.gpkg)", "测量记录", "GPKG", GisSaved, GisWgs84Writer, ExportCommand::Gis, Gis},
    {"gpkg-cgcs2000", "gpkg", "", "GeoPackage，CGCS2000 高斯-克吕格3度带 (*.gpkg)", "测量记录", "GPKG", GisSaved,
     GisZonePlaneWriter, ExportCommand::Gis, Gis},
    {"shp", "shp", "", "ESRI Shapefile (*.shp)", "测量记录", "ESRI Shapefile", GisSaved, GisWgs84Writer,
     ExportCommand::Gis, Gis},
    {"shp-cgcs2000", "shp", "", "ESRI Shapefile，CGCS2000 高斯-克吕格3度带 (*.shp)", "测量记录", "ESRI Shapefile",
     GisSaved, GisZonePlaneWriter, ExportCommand::Gis, Gis},
    // KML through GDAL's own driver: libkml's takes seconds for a record's 3599 placemarks.
    {"kml", "kml", "", "KML (*.kml)", "测量记录", "KML", GisSaved, GisWgs84Writer, ExportCommand::Gis, Gis},
    {"geojson", "geojson", "", "GeoJSON (*.geojson)", "测量记录", "GeoJSON", GisSaved, GisWgs84Writer,
     ExportCommand::Gis, Gis},
    {"gpx", "gpx", "", "GPX (*.gpx)", "测量记录", "GPX", GisSaved, GisWgs84Writer, ExportCommand::Gis, Gis},
    {"pdf", "pdf", "", "PDF (*.pdf)", "测量报告", nullptr, "已成功导出为测量报告，谢谢！", ReportWriter,
     ExportCommand::Report, WriterModule::Report},
};

// Room for the core's rows and every library's; rows never move once added, so pointers to them
// stay valid.
struct FormatTable {
    // The core's ten rows leave fourteen for registered ones, of which the picture formats take
    // four.
    std::array<RecordFormat, 24> rows{};
    size_t count = 0;

    FormatTable()
    {
        for (const RecordFormat& row : kCoreFormats) rows[count++] = row;
    }
};

FormatTable& Table()
{
    // Built on the first call, so the core rows precede any registered row whatever calls first.
    static FormatTable table;
    return table;
}

bool SuffixMatches(std::string_view suffix, std::string_view extension)
{
    // Lengths are compared first, so "jp" does not choose "jpg", while "JPEG" does choose "jpeg".
    return extension.size() == suffix.size() && strncasecmp(extension.data(), suffix.data(), suffix.size()) == 0;
}

bool ChosenBy(const RecordFormat& format, std::string_view extension)
{
    if (SuffixMatches(format.suffix, extension)) return true;
    // Splits "jpeg;jpe;jfif" into jpeg, jpe and jfif: with no ';' left, find gives npos, the min
    // turns it into the whole rest, and removing that empties the view; "" never enters the loop.
    for (std::string_view more = format.moreSuffixes; !more.empty();) {
        const size_t semicolon = std::min(more.find(';'), more.size());
        if (SuffixMatches(more.substr(0, semicolon), extension)) return true;
        more.remove_prefix(std::min(semicolon + 1, more.size()));
    }
    return false;
}

}  // namespace

void RegisterRecordFormats(std::span<const RecordFormat> rows)
{
    FormatTable& table = Table();
    for (const RecordFormat& row : rows) {
        // Checked against the rows added so far, this call's included, so a duplicate id within
        // one call is also left out.
        if (FindRecordFormat(RecordFormats(), row.id) != nullptr) continue;
        if (table.count == table.rows.size()) {
            // A build that adds rows raises the room; dropping one would lose a format unseen.
            std::fprintf(stderr, "varnel: no room for the export format \"%s\"\n", row.id);
            std::abort();
        }
        table.rows[table.count++] = row;
    }
}

std::span<const RecordFormat> RecordFormats()
{
    const FormatTable& table = Table();
    // A span taken before a later registration does not see that registration's rows.
    return {table.rows.data(), table.count};
}

const RecordFormat* FindRecordFormat(std::span<const RecordFormat> formats, std::string_view id)
{
    for (const RecordFormat& format : formats)
        if (id == format.id) return &format;
    return nullptr;
}

const RecordFormat* FormatForPath(std::span<const RecordFormat> formats, ExportCommand command, std::string_view path)
{
    const std::string_view extension = PathExtension(path);
    if (extension.empty()) return nullptr;
    for (const RecordFormat& format : formats)
        if (format.command == command && ChosenBy(format, extension)) return &format;
    return nullptr;
}

std::vector<std::string> RecordFormatFiles(const RecordFormat& format, const std::string& target)
{
    if (format.command == ExportCommand::Gis) return GisFilesWritten(target.c_str());
    return {target};
}

std::string RecordFormatRefusedCharacters(const RecordFormat& format, const std::string& target)
{
    return format.command == ExportCommand::Gis ? GisNameRefusedCharacters(target.c_str()) : std::string();
}
