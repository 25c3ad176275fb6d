#pragma once
// The converter's command line: its usage text, its options, and the formats they choose.
#include <string>
#include <vector>

#include "cli/convert_archive.h"
#include "export/record_formats.h"

// One export to one file: --dxf, --csv, --gis or --report.
struct Export {
    const RecordFormat* format;
    std::string target;
};

struct Options {
    bool help = false;  // --help: the usage text is all the run prints
    bool json = false;
    bool points = false;
    std::vector<Export> single;  // --dxf, --csv, --gis, --report
    std::string outDir;
    std::vector<const RecordFormat*> outDirFormats;
    std::vector<std::string> paths;
    std::string publish;  // --publish CONN
    ArchiveOptions archive;
};

// What --help prints: the options, then the formats of the table of formats.
std::string UsageText();

// Reads argv into options. −1 when the run goes on; 0 for --help (options.help); otherwise 2,
// the usage error said on standard error.
int ParseOptions(int argc, char** argv, Options& options);
