/*
 * Turns the converter's argv into Options and builds its --help text. ParseOptions reads the
 * arguments left to right. It hands single-file exports to the kSingleFileOptions table and
 * anything else it does not recognise to ParseArchiveOption; only what neither takes is called
 * unknown or kept as a PATH. Combinations are checked after the whole line is read, so the order
 * of options does not matter to those checks. The export formats come from the shared
 * RecordFormats() table, and only rows with a writer count. The help text's format list and the
 * error messages both read the table, so they follow whatever rows are registered.
 */
#include "cli/convert_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli/printable.h"

namespace {

// The single %s is where UsageText splices in the archive options' text. Only the first %s found
// is replaced. The text never goes through printf, so every other character here is printed as
// written.
const char kUsage[] =
    "Usage: varnel-convert [--json [--points]] PATH...\n"
    "       varnel-convert FILE [--dxf OUT.dxf] [--csv OUT.csv] [--gis OUT.gpkg] [--report OUT.pdf]\n"
    "       varnel-convert PATH... --out-dir DIR [--formats dxf,csv,...]\n"
    "       varnel-convert --publish CONN (PATH... | --from-archive DB [filters])\n"
    "       varnel-convert --archive DB PATH...\n"
    "       varnel-convert --from-archive DB [--since DATE] [--customer NAME] ... [--json | --out-dir DIR]\n"
    "       varnel-convert --backup-archive DB OUT\n"
    "\n"
    "Loads instrument record files and prints one line per loaded measurement.\n"
    "A PATH is a record file or a folder; of a folder, the files whose name contains\n"
    "\".nmea\" are loaded in name order (sub-folders are not searched).\n"
    "\n"
    "Default output, one tab-separated line per record: file name, date and time, type\n"
    "(Area, Vehicle, Distance), area in m², area in mu, walked (curve) length and\n"
    "straight length in metres, number of points.\n"
    "\n"
    "  --json     one JSON object per record and line (JSON Lines), keys named after the\n"
    "             record's fields: path, nameKey, type, year, month, day, hour, minute,\n"
    "             second, pointCount, area, areaMu, curveLength, straightLength, calcArea,\n"
    "             calcAreaMu, calcCurveLength, calcStraightLength, mapCenterLat,\n"
    "             mapCenterLon, minX, minY, maxX, maxY, width, height, extent; and\n"
    "             geodesicArea, geodesicAreaMu, geodesicPerimeter: the area (m², mu) and\n"
    "             closed perimeter (m) on the WGS-84 ellipsoid, beside the plane figures;\n"
    "             and place, the named place nearest the record's centre (GeoNames,\n"
    "             offline): {\"name\",\"province\",\"country\",\"distance\"} in UTF-8 and\n"
    "             metres, or null when none lies within 300 km.\n"
    "             datetime: the record's time in ISO 8601 with its offset (year ... second\n"
    "             are local time: an RMC fix's UTC in the system's time zone), or null.\n"
    "             Numbers are written in their shortest form that reads back exactly.\n"
    "             Bytes of a path that are not UTF-8 are written as \\u00XX escapes.\n"
    "  --points   with --json: adds \"points\", per point in record order\n"
    "             {\"lat\",\"lon\",\"stamp\",\"mapLat\",\"mapLon\",\"x\",\"y\"}: WGS-84 degrees,\n"
    "             the time stamp, BD-09 map degrees, and plane metres in drawing form\n"
    "             (x = easting, y = -northing).\n"
    "  --dxf OUT  writes the loaded record's outline as a DXF drawing (AC1009, one LINE\n"
    "             per pair of consecutive points, plane metres); only with a single FILE.\n"
    "  --csv OUT  writes the loaded record's points as \"latitude,longitude\" lines\n"
    "             (WGS-84, six decimals, every point but the last); only with a single FILE.\n"
    "  --gis OUT  writes the loaded record as a GIS file in WGS-84, the format chosen by\n"
    "             OUT's extension: .gpkg (GeoPackage), .shp (ESRI Shapefile, with its .shx,\n"
    "             .dbf, .prj and .cpg, and OUT_points.* for the points), .kml, .geojson or\n"
    "             .gpx; only with a single FILE. A Shapefile name holding any of\n"
    "             : \" < > ? * \\ | is refused: its files would get another name.\n"
    "  --report OUT\n"
    "             writes the loaded record's measurement report, one A4 page of PDF; only\n"
    "             with a single FILE.\n"
    "  --out-dir DIR\n"
    "             writes NAME.SUFFIX into DIR for every loaded record and every format of\n"
    "             --formats, NAME being the record file's name without its extension.\n"
    "             Existing files are replaced; a failed write leaves them as they were. A\n"
    "             record that would write a file an earlier one wrote (the same NAME, as\n"
    "             x.nmea and x.nmea1, or a Shapefile's NAME_points.*) fails instead of\n"
    "             replacing the first's exports.\n"
    "  --formats LIST\n"
    "             with --out-dir: the formats, comma-separated (default dxf,csv). Formats\n"
    "             with -cgcs2000 hold plane coordinates of the record's CGCS2000 3-degree\n"
    "             Gauss-Kruger zone (EPSG:4513-4533) instead of WGS-84.\n"
    "  --publish CONN\n"
    "             sends the loaded records to a shared PostgreSQL database with PostGIS,\n"
    "             CONN as libpq takes it (\"postgresql://user@host:5432/db\" or\n"
    "             \"host=... dbname=...\"); the password from CONN, PGPASSWORD or ~/.pgpass,\n"
    "             else asked for on the terminal. Makes the tables when missing. A record\n"
    "             already on the server (the same file bytes) is not sent again; a run\n"
    "             broken off leaves no part of a batch, and the next run sends the rest.\n"
    "             Prints \"published N records to USER@HOST, M already on the server\"\n"
    "             instead of the records. CONN's connect_timeout bounds every wait\n"
    "             (default 30 s). With --from-archive DB, the archived records are\n"
    "             sent from their stored bytes, those DB marks as published to this\n"
    "             server (user@host:port/db) left out; with --archive DB and with\n"
    "             --from-archive, DB then marks what the server holds.\n"
    "%s"
    "  --help     this text.\n"
    "\n"
    "A file that does not load, or an export that cannot be written, is named on standard\n"
    "error with the reason; so is a failed write to standard output. Control bytes in\n"
    "names are printed as escapes (\\n, \\t, \\x1b), C1 and bidirectional controls too\n"
    "(\\u009b, \\u202e). An export target that is a pipe, socket or device is refused\n"
    "(but /dev/null and /dev/stdout); one that is a symbolic link is written through.\n"
    "An export interrupted by a signal leaves no temporary file behind.\n"
    "Exit status: 0 when every PATH loaded, 1 when any file failed, 2 for a usage error.\n";

// The options that write the loaded record in one file, and the command whose formats they choose
// among: the command's first row, or for --gis the row that OUT's extension names.
struct SingleFileOption {
    // Matched against the argument exactly, so "--dxf=OUT" is not this option and ends up refused
    // as unknown.
    const char* option;
    // For every option but --gis, the row used is the first writable row of this command in the
    // table.
    ExportCommand command;
};
constexpr SingleFileOption kSingleFileOptions[] = {
    {"--dxf", ExportCommand::Cad},
    {"--csv", ExportCommand::Excel},
    {"--gis", ExportCommand::Gis},
    {"--report", ExportCommand::Report},
};

// A linear search by exact name; nullptr means the argument is not a single-file export.
const SingleFileOption* SingleFileOptionOf(const std::string& arg)
{
    for (const SingleFileOption& option : kSingleFileOptions)
        if (arg == option.option) return &option;
    return nullptr;
}

// The rows the converter writes: those with a record writer (the picture rows, of the window,
// are not registered here anyway).
bool Writable(const RecordFormat& format)
{
    // A row counts only when it has a writer function. FormatIds leaves the other rows out of the
    // list, and ParseFormats and the non-GIS options refuse them.
    return format.writer != nullptr;
}

std::string FormatIds()
{
    // Ids are joined with ", " in table order. The separator goes before every id but the first,
    // which is why ids.empty() is tested; rows dxf and csv give "dxf, csv".
    std::string ids;
    for (const RecordFormat& format : RecordFormats())
        if (Writable(format)) ids += std::string(ids.empty() ? "" : ", ") + format.id;
    return ids;
}

// ".gpkg, .shp, …": each suffix of the command's rows once, in table order.
std::string SuffixList(ExportCommand command)
{
    // Rows of one command may share a suffix, so each suffix is kept only the first time it is
    // seen. Writers are not checked here, so the list names every extension the table holds for
    // the command.
    std::vector<std::string_view> suffixes;
    for (const RecordFormat& format : RecordFormats())
        if (format.command == command && std::find(suffixes.begin(), suffixes.end(), format.suffix) == suffixes.end())
            suffixes.push_back(format.suffix);
    std::string list;
    // The first suffix gets a bare ".", each later one ", ."; suffixes gpkg and shp give ".gpkg,
    // .shp".
    for (const std::string_view suffix : suffixes) (list += list.empty() ? "." : ", .") += suffix;
    return list;
}

// The format an option writes OUT in, or nullptr after saying why there is none.
const RecordFormat* SingleFileFormat(const SingleFileOption& option, const std::string& out)
{
    // --gis takes its row from OUT's extension, so one option can write several formats. An
    // extension the table does not know is reported together with the command's whole suffix list.
    if (option.command == ExportCommand::Gis) {
        const RecordFormat* format = FormatForPath(RecordFormats(), option.command, out);
        if (format == nullptr)
            std::fprintf(stderr, "varnel-convert: %s %s: the extension is none of %s\n", option.option,
                         Printable(out.c_str()).c_str(), SuffixList(option.command).c_str());
        return format;
    }
    // The other options have no choice of format: they take the command's first writable row. If
    // the build registered none, the option is refused.
    for (const RecordFormat& format : RecordFormats())
        if (format.command == option.command && Writable(format)) return &format;
    std::fprintf(stderr, "varnel-convert: %s is not available in this build\n", option.option);
    return nullptr;
}

// The rows named in list, comma-separated; false after saying what is wrong.
bool ParseFormats(const std::string& list, std::vector<const RecordFormat*>& rows)
{
    // start can equal list.size() after a trailing comma, and the loop still runs for it. So
    // "dxf," and an empty list each yield an empty id, which is refused as unknown.
    size_t start = 0;
    while (start <= list.size()) {
        // find gives npos for the last item, and min clamps it to the end. For "dxf,csv": comma 3,
        // id "dxf", start 4; then npos clamps to 7, id "csv", start 8 ends the loop.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string id = list.substr(start, comma - start);
        const RecordFormat* format = FindRecordFormat(RecordFormats(), id);
        if (format == nullptr || !Writable(*format)) {
            std::fprintf(stderr, "varnel-convert: unknown format \"%s\" (formats: %s)\n", Printable(id.c_str()).c_str(),
                         FormatIds().c_str());
            return false;
        }
        // Two rows with one suffix would both write NAME.SUFFIX into DIR, so the second is
        // refused. This also catches a format named twice.
        for (const RecordFormat* earlier : rows)
            if (std::strcmp(earlier->suffix, format->suffix) == 0) {
                std::fprintf(stderr, "varnel-convert: formats %s and %s both write NAME.%s\n", earlier->id,
                             format->id, format->suffix);
                return false;
            }
        rows.push_back(format);
        start = comma + 1;
    }
    return true;
}

}  // namespace

std::string UsageText()
{
    std::string help = kUsage;
    // kUsage holds exactly one %s, the archive options' place in the option list.
    help.replace(help.find("%s"), 2, kArchiveUsage);
    // Built at run time from the table, so the list shows only this build's writable rows.
    help += "\nFormats: " + FormatIds() + ".\n";
    return help;
}

int ParseOptions(int argc, char** argv, Options& options)
{
    // After "--" every argument is a PATH, even one starting with '-'; each option test below
    // checks this flag.
    bool endOfOptions = false;
    // Kept as text and parsed only after the loop, once --out-dir is known, so --formats may come
    // before or after it.
    std::string formats;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Looked up before the chain so the valued-option branch can tell a single-file export
        // from --out-dir, --formats and --publish. It is nullptr after "--".
        const SingleFileOption* single = endOfOptions ? nullptr : SingleFileOptionOf(arg);
        if (!endOfOptions && arg == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && arg == "--help") {
            // --help stops parsing at once. Later arguments, even invalid ones, are not read, and
            // no combination check runs.
            options.help = true;
            return 0;
        } else if (!endOfOptions && arg == "--json") {
            options.json = true;
        } else if (!endOfOptions && arg == "--points") {
            options.points = true;
        } else if (single != nullptr || (!endOfOptions && (arg == "--out-dir" || arg == "--formats" || arg == "--publish"))) {
            // A missing or empty value is a usage error. A value that starts with '-' is taken as
            // given, so "--out-dir --json" makes "--json" the directory.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "varnel-convert: %s needs %s\n", Printable(arg.c_str()).c_str(),
                             arg == "--formats" ? "a list of formats"
                             : arg == "--publish" ? "a connection string"
                                                  : "a file name");
                return 2;
            }
            const std::string value = argv[++i];
            if (arg == "--out-dir") {
                options.outDir = value;
            } else if (arg == "--publish") {
                options.publish = value;
            } else if (arg == "--formats") {
                formats = value;
            } else if (const RecordFormat* format = SingleFileFormat(*single, value)) {
                options.single.push_back({format, value});
            } else {
                return 2;
            }
        } else if (const int archive = endOfOptions ? 0 : ParseArchiveOption(argc, argv, i, options.archive)) {
            if (archive == 2) return 2;
        } else if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "varnel-convert: unknown option %s\n", Printable(arg.c_str()).c_str());
            return 2;
        } else {
            options.paths.push_back(arg);
        }
    }
    // The archive checks run first, so their message is the one shown when a line breaks several
    // rules.
    if (const int status = CheckArchiveOptions(options.archive, !options.paths.empty())) return status;
    // --backup-archive counts as a source too: it needs no PATH, and it rules out single-file
    // exports.
    const bool fromArchive = !options.archive.fromArchive.empty() || !options.archive.backupFrom.empty();
    if (options.paths.empty() && !fromArchive) {
        std::fputs("varnel-convert: no PATH given (see --help)\n", stderr);
        return 2;
    }
    if (options.points && !options.json) {
        std::fputs("varnel-convert: --points needs --json\n", stderr);
        return 2;
    }
    // Only the number of PATHs is checked here, not whether the one PATH is a file.
    if (!options.single.empty() && (options.paths.size() != 1 || !options.outDir.empty() || fromArchive)) {
        std::fputs("varnel-convert: --dxf, --csv, --gis and --report take a single FILE and no --out-dir\n", stderr);
        return 2;
    }
    if (!options.publish.empty() && (options.json || !options.single.empty() || !options.outDir.empty())) {
        std::fputs("varnel-convert: --publish takes PATHs only, no --json or exports\n", stderr);
        return 2;
    }
    if (!options.publish.empty() && !options.archive.backupFrom.empty()) {
        std::fputs("varnel-convert: --publish does not take --backup-archive\n", stderr);
        return 2;
    }
    // --formats alone would be ignored, so it is refused without --out-dir.
    if (!formats.empty() && options.outDir.empty()) {
        std::fputs("varnel-convert: --formats needs --out-dir\n", stderr);
        return 2;
    }
    // With no --formats, dxf,csv is used; ParseFormats appends to outDirFormats.
    if (!options.outDir.empty() && !ParseFormats(formats.empty() ? "dxf,csv" : formats, options.outDirFormats))
        return 2;
    // −1, not 0, tells the caller to go on; 0 is kept for --help.
    return -1;
}
