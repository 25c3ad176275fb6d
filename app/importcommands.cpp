// The main window's import commands: "导入设备..." (a folder behind the waiting window),
// "导入文件..." (one file on top of the list), paths given at start-up, and drops.
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/archivesession.h"
#include "app/filepicker.h"
#include "app/importstatus.h"
#include "app/recordlist.h"
#include "app/varneldlg.h"
#include "import/folder_import.h"
#include "import/loader.h"
#include "import/log.h"
#include "import/ongoingdlg.h"
#include "map/explorer.h"

namespace {

// Files each import thread may load ahead while the waiting window paints a frame (some
// milliseconds, in which a thread loads a full record file or two): enough that the threads
// never wait for the painting.
constexpr int kFilesAheadWhilePainting = 8;

// A folder import as the window follows it: the waiting window counts the files and takes the
// cancel; the report gathers what was skipped; the archive keeps each record stored. The list is
// emptied at the first record that loads, when the table restarts.
class CDeviceImportWatcher : public FolderImportObserver {
public:
    CDeviceImportWatcher(OnGoingDlg& waiting, CRecordList& list, ImportReport& report, CArchiveSession& archive,
                         const QByteArray& folder)
        : m_waiting(waiting), m_list(list), m_report(report), m_archive(archive), m_folder(folder)
    {
    }
    void Stored(int, int tableIndex) override
    {
        if (tableIndex == 0) m_list.setRowCount(0);
        m_archive.Store(TheRecordTable().records[tableIndex], m_folder);
    }
    void Skipped(int, const std::string& path, LoadFailure why) override
    {
        m_report.Skip(QByteArray::fromStdString(path), why);
    }
    void Progress(int filesDone, int) override { m_waiting.SetFilesRead(filesDone); }
    void Waiting() override { m_waiting.KeepResponsive(); }
    bool Cancelled() override { return m_waiting.CancelRequested(); }

private:
    OnGoingDlg& m_waiting;
    CRecordList& m_list;
    ImportReport& m_report;
    CArchiveSession& m_archive;
    const QByteArray& m_folder;
};

}  // namespace

void CVarnelDlg::OnImportDevice()
{
    const QString folder = m_dialogs->ChooseFolder(this, QStringLiteral("请选择要导入的设备："));
    if (folder.isEmpty()) return;
    ImportReport report;
    ImportDevice(QFile::encodeName(folder), report);
    FinishImport(report);
}

void CVarnelDlg::ImportDevice(const QByteArray& folderPath, ImportReport& report)
{
    if (::chdir(folderPath.constData()) != 0) {
        report.Skip(folderPath, LoadFailure::CannotOpen);
        return;
    }
    LogPrintf("[INFO] Open Dev: %s.", folderPath.constData());

    std::vector<std::string> paths;
    ListRecordFolder(folderPath.constData(), FolderOrder::Listing, paths);
    const std::string prefix = folderPath.endsWith('/') ? folderPath.toStdString() : folderPath.toStdString() + '/';
    for (std::string& name : paths) name.insert(0, prefix);

    RecordTable& table = TheRecordTable();
    FolderImportResult run{};
    {
        OnGoingDlg waiting(this);
        waiting.Start(static_cast<int>(paths.size()));
        CDeviceImportWatcher watcher(waiting, *m_list, report, *m_archive, folderPath);
        run = ImportRecordFiles(paths, table, &watcher, 0, kFilesAheadWhilePainting, m_loadRecordFile);
        // The files past the list's MaxRecords are not lost: the archive takes them.
        if (table.count == MaxRecords && !run.cancelled && size_t(run.filesDone) < paths.size())
            report.archivedOnly += m_archive->StoreFiles({paths.begin() + run.filesDone, paths.end()}, folderPath,
                                                        &watcher, run.filesDone);
    }
    report.imported += run.loaded;
    if (!run.cancelled) report.NotListed(paths, size_t(run.filesDone));
    activateWindow();  // back from the waiting window
    // The rows are made in one go once the import is over: inserted one at a time as the records
    // were stored, each was an insertion of its own for the view and its headers to take in.
    if (run.loaded > 0) m_list->Fill();
    if (table.count == 0) return;
    SelectRecord(0);
}

void CVarnelDlg::OnImportFile()
{
    const QByteArray file = m_dialogs->OpenFile(this, QStringLiteral("打开"),
                                                QStringLiteral("测量记录文件 (*.nmea*);;所有文件 (*)"));
    if (file.isEmpty()) return;
    ImportReport report;
    ImportFile(file, report);
    FinishImport(report);
}

void CVarnelDlg::ImportFile(const QByteArray& path, ImportReport& report)
{
    LogPrintf("[INFO] Open Fil: %s.", path.constData());
    RecordTable& table = TheRecordTable();
    const int loaded = RecordTableFind(table, path.constData());
    if (loaded >= 0) {
        report.alreadyListed << DisplayName(path);
        SelectRecord(loaded);
        return;
    }
    LoadFailure why = LoadFailure::None;
    bool failed = false;
    {
        CSlowReadWait wait(this);  // the file is read on the pool: a stalled drive never blocks the window
        failed = LoadRecordFileAside(path.constData(), *m_scratch, wait, &why, m_loadRecordFile) != 0;
    }
    if (failed) {
        if (why != LoadFailure::None) report.Skip(path, why);  // None: the user gave up waiting
        return;
    }
    m_archive->Store(*m_scratch, path);
    const bool full = table.count == MaxRecords;
    if (full) report.leftTheList = DisplayName(table.records[MaxRecords - 1].path);
    RecordTableInsertTop(table, *m_scratch);
    if (full) m_list->removeRow(MaxRecords - 1);
    InsertRecordItem(0, 0);
    ++report.imported;
    SelectRecord(0);
}

void CVarnelDlg::ImportPaths(const QList<QByteArray>& paths)
{
    ImportReport report;
    ImportPaths(paths, report);
}

void CVarnelDlg::ImportPaths(const QList<QByteArray>& paths, ImportReport& report)
{
    for (const QByteArray& path : paths) {
        struct stat status;
        if (path.isEmpty())
            report.skipped << SkippedFile{QStringLiteral("\"\""), QStringLiteral("路径为空")};
        else if (::stat(path.constData(), &status) != 0)
            report.Skip(path, LoadFailure::CannotOpen);
        else if (S_ISDIR(status.st_mode))
            ImportDevice(path, report);
        else
            ImportFile(path, report);
    }
    FinishImport(report);
}

void CVarnelDlg::ImportPathsAfterMapLoad(const QList<QByteArray>& paths)
{
    if (paths.isEmpty()) return;
    if (!m_mapArea->Document()) {
        ImportPaths(paths);
        return;
    }
    connect(
        m_mapArea, &QWebEngineView::loadFinished, this, [this, paths] { ImportPaths(paths); },
        Qt::SingleShotConnection);
}

void CVarnelDlg::ImportDrop(const QMimeData& data)
{
    QList<QByteArray> paths;
    ImportReport report;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            paths << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        else
            report.skipped << SkippedFile{url.toDisplayString(), QStringLiteral("不是本地文件")};
    }
    if (!data.hasUrls())
        report.skipped << SkippedFile{data.text().simplified().left(40), QStringLiteral("不是文件")};
    // The drop ends first, so the program it came from is not kept waiting for the import.
    QTimer::singleShot(0, this, [this, paths, report]() mutable { ImportPaths(paths, report); });
}
