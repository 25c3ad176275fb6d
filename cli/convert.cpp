// varnel-convert: loads record files without the window and prints or exports what they hold.
// The command line is read in convert_options, JSON is written by json_output; this is the run.
#include "cli/convert.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/convert_archive.h"
#include "cli/convert_options.h"
#include "cli/json_output.h"
#include "cli/printable.h"
#include "cli/publish_run.h"
#include "export/record_formats.h"
#include "export/safe_file.h"
#include "export/writer_module.h"
#include "import/folder_import.h"
#include "import/loader.h"
#include "import/record.h"
#include "import/record_labels.h"

namespace {

const char* FailureText(LoadFailure why)
{
    switch (why) {
    case LoadFailure::NotRecordName: return "not a record file name";
    case LoadFailure::PathTooLong: return "path too long";
    case LoadFailure::CannotOpen: return "cannot be opened";
    case LoadFailure::CannotRead: return "cannot be read";
    case LoadFailure::NoPoints: return "no point line";
    case LoadFailure::None: break;
    }
    return "not loaded";
}

const char* FileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// What a run writes to standard output, and whether it owns the process: then it ends standard
// output with fclose (whose error is a lost write too) and installs its signal handlers; inside
// another process it only flushes.
class OutputStream {
public:
    explicit OutputStream(bool ownsProcess) : m_ownsProcess(ownsProcess) { std::clearerr(stdout); }

    void Write(const std::string& text)
    {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && m_error == 0)
            m_error = errno ? errno : EIO;
    }

    // Ends standard output; false, with the message, when anything written to it was lost.
    bool Close()
    {
        errno = 0;
        if (std::fflush(stdout) != 0 && m_error == 0) m_error = errno ? errno : EIO;
        if (std::ferror(stdout) && m_error == 0) m_error = EIO;
        if (m_ownsProcess && std::fclose(stdout) != 0 && m_error == 0) m_error = errno ? errno : EIO;
        if (m_error == 0) return true;
        std::fprintf(stderr, "varnel-convert: cannot write output: %s\n", std::strerror(m_error));
        return false;
    }

private:
    const bool m_ownsProcess;
    int m_error = 0;  // the first write error, reported once at the end
};

// The default output's line of a record; archived as in RecordJson.
std::string RecordLine(const MeasureRecord& r, const char* archived)
{
    char figures[512];
    const int n = std::snprintf(figures, sizeof figures,
                                "\t%04d-%02d-%02d %02d:%02d:%02d\t%s\t%.0f m²\t%.2f mu\t%.2f m\t%.2f m\t%d points\n",
                                r.year, r.month, r.day, r.hour, r.minute, r.second, MeasureTypeName(r.type), r.area,
                                r.areaMu, r.curveLength, r.straightLength, r.pointCount);
    std::string line = Printable(FileName(r.path));
    line.append(figures, n > 0 ? std::min<size_t>(size_t(n), sizeof figures - 1) : 0);
    if (archived) line.insert(line.size() - 1, std::string("\t") + archived);
    return line;
}

// The loader wants a path with a separator; a bare name means the current folder.
std::string LoaderPath(const std::string& path)
{
    return path.find('/') == std::string::npos ? "./" + path : path;
}

// What the command line names: each PATH's files, in order, a folder's in name order.
struct FileList {
    std::vector<std::string> paths;
    std::vector<int> folder;  // per file: the index of the folder argument it came from, or −1
    std::vector<std::string> folders;
};

bool Expand(const std::string& path, FileList& list)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        list.paths.push_back(LoaderPath(path));
        list.folder.push_back(-1);
        return true;
    }
    std::vector<std::string> names;
    if (ListRecordFolder(path.c_str(), FolderOrder::Name, names) != 0) {
        std::fprintf(stderr, "varnel-convert: %s: %s\n", Printable(path.c_str()).c_str(), std::strerror(errno));
        return false;
    }
    const std::string folder = LoaderPath(path.back() == '/' ? path : path + "/");
    for (const auto& name : names) {
        list.paths.push_back(folder + name);
        list.folder.push_back(int(list.folders.size()));
    }
    list.folders.push_back(path);
    return true;
}

// NAME of NAME.ext.
std::string Stem(const char* path)
{
    const std::string name = FileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool Write(const RecordFormat& format, const std::string& target, const MeasureRecord& record)
{
    int error = 0;
    if (format.writer(target.c_str(), record, &error) == 0) return true;
    std::string reason = error ? ExportErrorText(error) : "unknown error";
    if (error == NameCharactersError) reason += ": " + Printable(RecordFormatRefusedCharacters(format, target).c_str());
    std::fprintf(stderr, "varnel-convert: %s: cannot be written: %s\n", Printable(target.c_str()).c_str(), reason.c_str());
    return false;
}

// The record file each file of an --out-dir run was exported from, by the file's name.
using ExportedFiles = std::map<std::string, std::string>;

bool ExportRecord(const Options& options, const MeasureRecord& record, ExportedFiles& exported)
{
    bool ok = true;
    for (const Export& e : options.single) ok &= Write(*e.format, e.target, record);
    if (!options.outDir.empty()) {
        // x.nmea, x.nmea1 and x.nmea~ all export to x.*, and a.nmea's Shapefile writes the
        // a_points.* of a_points.nmea: whatever would replace an earlier record's file fails.
        const std::string base = options.outDir + "/" + Stem(record.path);
        std::vector<std::string> files;
        for (const RecordFormat* format : options.outDirFormats)
            for (std::string& file : RecordFormatFiles(*format, base + "." + format->suffix)) files.push_back(std::move(file));
        for (const std::string& file : files) {
            if (const auto earlier = exported.find(file); earlier != exported.end()) {
                std::fprintf(stderr, "varnel-convert: %s: would overwrite the export of %s\n",
                             Printable(record.path).c_str(), Printable(earlier->second.c_str()).c_str());
                return false;
            }
        }
        for (const std::string& file : files) exported.emplace(file, record.path);
        for (const RecordFormat* format : options.outDirFormats)
            ok &= Write(*format, base + "." + format->suffix, record);
    }
    return ok;
}

// Loads the modules of the formats asked for. One that cannot be loaded is named with the
// reason and its exports are dropped, the rest of the run goes on; false when that happened.
bool LoadExportModules(Options& options)
{
    std::vector<WriterModule> failed;
    const auto unavailable = [&](const RecordFormat* format) {
        if (std::find(failed.begin(), failed.end(), format->module) != failed.end()) return true;
        std::string why;
        if (LoadWriterModule(format->module, &why)) return false;
        std::fprintf(stderr, "varnel-convert: cannot load the %s: %s\n", WriterModuleTitle(format->module),
                     Printable(why.c_str()).c_str());
        failed.push_back(format->module);
        return true;
    };
    std::erase_if(options.single, [&](const Export& e) { return unavailable(e.format); });
    std::erase_if(options.outDirFormats, unavailable);
    return failed.empty();
}

// Prints each record as it is stored. A folder's other files are not named; a file named on
// the command line is, whatever the reason.
class Printer : public FolderImportObserver {
public:
    Printer(const Options& options, const FileList& files, const RecordTable& table, ConvertArchive* archive,
            OutputStream& output)
        : m_options(options), m_files(files), m_table(table), m_archive(archive), m_output(output),
          m_recordFiles(files.folders.size())
    {
    }
    void Stored(int fileIndex, int tableIndex) override
    {
        const MeasureRecord& record = m_table.records[tableIndex];
        const char* archived = nullptr;
        if (m_archive) {
            const size_t file = size_t(m_first + fileIndex);
            const int folder = m_files.folder[file];
            archived = m_archive->Store(record, folder >= 0 ? m_files.folders[size_t(folder)] : m_files.paths[file]);
        }
        Print(record, archived);
        Count(fileIndex);
    }
    // Prints and exports a record, from a file or from the archive.
    void Print(const MeasureRecord& record, const char* archived)
    {
        // A publishing run prints its summary instead.
        if (m_options.publish.empty())
            m_output.Write(m_options.json ? RecordJson(record, m_options.points, archived)
                                          : RecordLine(record, archived));
        if (!ExportRecord(m_options, record, m_exported)) failed = true;
    }
    void Skipped(int fileIndex, const std::string& path, LoadFailure why) override
    {
        if (why == LoadFailure::NotRecordName && m_files.folder[size_t(m_first + fileIndex)] >= 0) return;
        std::fprintf(stderr, "varnel-convert: %s: %s\n", Printable(path.c_str()).c_str(), FailureText(why));
        failed = true;
        Count(fileIndex);
    }
    // The next batch starts at this file of the whole list.
    void StartAt(int first) { m_first = first; }
    // Folders that held no record file at all.
    bool ReportEmptyFolders() const
    {
        bool any = false;
        for (size_t i = 0; i < m_recordFiles.size(); ++i) {
            if (m_recordFiles[i] > 0) continue;
            std::fprintf(stderr, "varnel-convert: %s: no record files in this folder\n",
                         Printable(m_files.folders[i].c_str()).c_str());
            any = true;
        }
        return any;
    }
    bool failed = false;

private:
    void Count(int fileIndex)
    {
        const int folder = m_files.folder[size_t(m_first + fileIndex)];
        if (folder >= 0) ++m_recordFiles[size_t(folder)];
    }
    const Options& m_options;
    const FileList& m_files;
    const RecordTable& m_table;
    ConvertArchive* m_archive;
    OutputStream& m_output;
    std::vector<int> m_recordFiles;  // per folder: files that loaded or failed as record files
    ExportedFiles m_exported;
    int m_first = 0;
};

}  // namespace

int ConvertMain(int argc, char** argv, bool asProgram)
{
    OutputStream output(asProgram);
    Options options;
    if (const int status = ParseOptions(argc, argv, options); status >= 0) {
        if (status != 0) return status;
        // Through the stream, which keeps the first write's reason: the text is longer than the
        // output's buffer, so a full disk already fails it here.
        output.Write(UsageText());
        return output.Close() ? 0 : 1;
    }

    if (asProgram) {
        // A write that reaches the file size limit must fail like any other write error, not
        // end the process with a temporary file left behind.
        std::signal(SIGXFSZ, SIG_IGN);
        // An interrupted export leaves no temporary file.
        RemoveTemporariesOnSignals();
    }
    // /dev/null and /dev/stdout may be targets.
    AllowStandardStreamTargets(true);
    if (!options.archive.backupFrom.empty()) return BackupArchive(options.archive);

    bool anyFailed = false;
    FileList files;
    for (const auto& path : options.paths)
        if (!Expand(path, files)) anyFailed = true;
    if (!options.single.empty() && files.paths.size() > 1) {
        std::fputs("varnel-convert: --dxf, --csv, --gis and --report take a single record file, not a folder of several\n",
                   stderr);
        return 2;
    }
    if (!options.outDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(options.outDir, ec)) {
            std::fprintf(stderr, "varnel-convert: %s: %s\n", Printable(options.outDir.c_str()).c_str(),
                         ec ? ec.message().c_str() : "not a folder");
            return 1;
        }
    }

    // GDAL and Qt are loaded only for the exports that need them.
    if (!LoadExportModules(options)) anyFailed = true;

    // The table holds MaxRecords; a longer list is imported in runs of that many records. Its
    // pages are touched only as records are stored.
    std::unique_ptr<PublishRun> publish;
    if (!options.publish.empty()) {
        publish = std::make_unique<PublishRun>();
        bool usageError = false;
        if (!publish->Open(options.publish, usageError)) return usageError ? 2 : 1;
    }

    auto table = std::make_unique_for_overwrite<RecordTable>();
    table->count = table->selected = 0;
    std::unique_ptr<ConvertArchive> archive;
    if (!options.archive.archive.empty()) {
        archive = std::make_unique<ConvertArchive>();
        if (!archive->Open(options.archive.archive)) anyFailed = true, archive.reset();
    }
    Printer printer(options, files, *table, archive.get(), output);
    if (publish && !options.archive.fromArchive.empty()) {
        if (!PublishArchived(options.archive, *publish)) anyFailed = true;
    } else if (!options.archive.fromArchive.empty() &&
        !ForEachArchived(options.archive, [&printer](const MeasureRecord& record) { printer.Print(record, nullptr); }))
        anyFailed = true;
    std::vector<std::string> rest = files.paths;
    for (int first = 0; !rest.empty();) {
        printer.StartAt(first);
        const FolderImportResult run = ImportRecordFiles(rest, *table, &printer);
        if (publish && !publish->Send(*table, archive ? archive->Archive() : nullptr)) {
            anyFailed = true;
            if (!publish->Connected()) break;
        }
        first += run.filesDone;
        rest.erase(rest.begin(), rest.begin() + run.filesDone);
    }
    if (archive && !archive->Finish()) anyFailed = true;
    if (printer.failed || printer.ReportEmptyFolders()) anyFailed = true;
    if (publish)
        output.Write(publish->Summary());
    FinishWriterModules();
    if (!output.Close()) anyFailed = true;
    return anyFailed ? 1 : 0;
}
