#pragma once
// The formats a record is exported in: one row each, with everything about the format. The
// window builds its save dialogs from it, the converter its options, --help and error texts, and
// the GIS writer takes its GDAL driver from it. The core's rows need no Qt (the report's writer is
// a module loaded on first use); the picture encoders, which are Qt's, register theirs from
// their library.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/writer_module.h"
#include "import/record.h"

// Which window command offers a format.
enum class ExportCommand { Cad, Excel, Gis, Report, Picture };

struct RecordFormat {
    const char* id;            // the converter's name for it (--formats)
    const char* suffix;        // the extension written, without the dot
    const char* moreSuffixes;  // further extensions that choose the row, ';'-separated; "" for none
    const char* filter;        // save-dialog filter entry
    const char* defaultName;   // the name the save dialog proposes
    const char* driver;        // GDAL's driver of a GIS row, the encoder of a picture row; else nullptr
    const char* successText;   // the message after a successful export
    // Writes the record; nullptr for a picture row, whose picture is of the window, not of a record.
    RecordWriter writer;
    ExportCommand command;
    WriterModule module = WriterModule::None;  // the module writer comes from, loaded on first use
};

// Adds rows after those known already, in order; a row whose id is known is left out, so that a
// library may register its rows more than once. Rows are copied and never move. Not thread-safe:
// registration is done before exports run.
void RegisterRecordFormats(std::span<const RecordFormat> rows);

// Every row: the core's (DXF, the point file, the GIS files, the report), then the registered
// ones. Within a command, the first row is the dialog's preselected filter; of rows sharing a
// suffix, the first is the one a file name's extension chooses.
std::span<const RecordFormat> RecordFormats();

// The row of formats whose id is id, or nullptr.
const RecordFormat* FindRecordFormat(std::span<const RecordFormat> formats, std::string_view id);

// The first row offered by command of whose suffixes one is that of path (without regard to
// case), or nullptr.
const RecordFormat* FormatForPath(std::span<const RecordFormat> formats, ExportCommand command, std::string_view path);

// Every file that exporting in format to target writes (a Shapefile's companions and its points
// layer's files beside the target itself), so that two exports can be told apart by what they
// would overwrite.
std::vector<std::string> RecordFormatFiles(const RecordFormat& format, const std::string& target);

// The characters of target's name that format cannot keep in a file name (its writer then
// refuses it with NameCharactersError); empty when there are none.
std::string RecordFormatRefusedCharacters(const RecordFormat& format, const std::string& target);
