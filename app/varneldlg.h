#pragma once
// The main window: record list, map area, result panel and the command buttons. This file and
// varneldlg.cpp wire them together; the template layout is in windowtemplate, the list in
// recordlist, the result text and outline in resultpanel, the import commands in
// importcommands.cpp, the export commands in exportcommands.cpp and the archive's side in
// archiveactions.cpp.
#include <QByteArray>
#include <QDialog>
#include <QIcon>
#include <QList>

#include <memory>

#include "app/userdialogs.h"
#include "app/windowtemplate.h"
#include "export/record_formats.h"
#include "import/folder_import.h"
#include "import/record.h"

class CArchiveSession;
class CArchiveWindow;
class CExplorer1;
class CImportStatus;
class CVolumeWatch;
class COutlineArea;
class CRecordList;
class CResultText;
class QLabel;
class QMimeData;
class QScrollArea;
struct ImportReport;

class CVarnelDlg : public QDialog {
    Q_OBJECT
public:
    using enum ControlId;

    // dialogs: where file dialogs and message boxes go; nullptr uses the real ones.
    explicit CVarnelDlg(CUserDialogs* dialogs = nullptr);
    ~CVarnelDlg() override;

    // Shows records[slot] in the result panel. −1 when the record has nothing to draw.
    int ShowResult(int slot);

    // Inserts a list row at position showing records[slot].
    void InsertRecordItem(int position, int slot);

    // Makes records[slot] the selected record: highlights and reveals its row, gives the list
    // the focus, and shows it on the map and in the result panel.
    void SelectRecord(int slot);

    // Draws records[slot] on the map.
    void ShowRecordOnMap(int slot);

    void OnImportDevice();
    void OnImportFile();
    void OnExportCad();
    void OnExportExcel();
    // The GIS formats in one save dialog, GeoPackage first; the measurement report as PDF.
    void OnExportGis();
    void OnExportReport();
    // Saves a picture of the whole window, 2 seconds after the save dialog has gone.
    void OnExportImage();
    // "发布到服务器...": the listed records sent to a shared database (CPublishDlg).
    void OnPublish();

    // A double-click on list row `row` (−1: below the last row) shows that row's record.
    void OnListDoubleClick(int row);

    // "打开离线地图包..." of the map's menu: asks for a package and shows it on the map.
    void OnOpenTilePackage();
    // Shows the package at path on the map; a refused one is named in a message with the reason.
    void OpenTilePackage(const QString& path);

    // Imports each path as the import commands do: a folder as "导入设备...", anything else as
    // "导入文件...", one after another, and reports them together on the status line.
    void ImportPaths(const QList<QByteArray>& paths);

    // ImportPaths once the map page has loaded, so that the record shown is drawn on it.
    void ImportPathsAfterMapLoad(const QList<QByteArray>& paths);

    // "记录库..." (Ctrl+L): opens the archive window, or raises it.
    void OnArchive();
    // Puts archived records on top of the list, the first of ids on top and shown, by the
    // list's MaxRecords rule; records already listed are shown again instead. The status line
    // tells what could not be added.
    void AddArchivedRecords(const QList<qint64>& ids);
    // A newly mounted volume at folder holds newRecords record files the archive lacks: the
    // archive's status line offers to import them.
    void OfferVolume(const QByteArray& folder, int newRecords);
    CArchiveSession& ArchiveSession() { return *m_archive; }
    // How the imports read a file (LoadRecordFile); the tests put a stalled drive here.
    void SetRecordFileLoad(RecordFileLoad load) { m_loadRecordFile = load; }

protected:
    // Drops anywhere on the window, and the map's focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ImportDevice(const QByteArray& folderPath, ImportReport& report);
    void ImportFile(const QByteArray& path, ImportReport& report);
    void ImportPaths(const QList<QByteArray>& paths, ImportReport& report);
    void ImportDrop(const QMimeData& data);
    // Offers the record files of volumes mounted while the window is open (OfferVolume).
    void WatchVolumes();
    // Ends an import: its archive transaction, and both status lines.
    void FinishImport(const ImportReport& report);
    // Shows list row `row` (−1: none) and makes it the selected record.
    void ShowListRow(int row);
    // A message box captioned "温馨提示：".
    void Notify(const QString& text);
    // False, after telling the user, when there is no record to export.
    bool HaveRecordToExport();
    void SetFonts();
    void ShowAbout();
    // Saves the selected record in a format the command offers, from the table of formats.
    void ExportSelected(ExportCommand command);

    std::unique_ptr<CUserDialogs> m_ownDialogs;
    CUserDialogs* m_dialogs;
    std::unique_ptr<MeasureRecord> m_scratch;  // a file is loaded here before the table changes
    RecordFileLoad m_loadRecordFile = LoadRecordFile;
    QIcon m_icon;
    CExplorer1* m_mapArea;
    CRecordList* m_list;
    COutlineArea* m_outline;
    CResultText* m_resultText;
    QLabel* m_header;
    QWidget* m_outlineGroup;
    QWidget* m_resultGroup;
    CImportStatus* m_status;
    CImportStatus* m_archiveStatus;
    std::unique_ptr<CArchiveSession> m_archive;
    CArchiveWindow* m_archiveWindow = nullptr;
    CVolumeWatch* m_volumes = nullptr;
    QScrollArea* m_scroll;
    CTemplateSurface* m_content;  // the surface holding every control, in m_scroll
};
