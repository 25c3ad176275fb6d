// The export commands: save dialog, the selected record written, the message.
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tests/support/scripteddialogs.h"
#include "app/varneldlg.h"
#include "tests/support/windowfixture.h"
#include "tests/support/windowtestmain.h"

namespace {

// Three records of 2, 3 and 4 points; record i's points have latitude 30 + i.
void FillTable()
{
    // Fills the first three entries of the global table. Record i has i + 2 points at latitude 30
    // + i, with plane x 500000 + 100 * i + k; record 1's x values are 500100 to 500102. The count
    // is set last.
    RecordTable& table = TheRecordTable();
    for (int i = 0; i < 3; ++i) {
        MeasureRecord& r = table.records[i];
        r.pointCount = i + 2;
        for (int k = 0; k < r.pointCount; ++k) {
            r.points[k] = {113.5 + k, 30.0 + i, 0};
            r.planePoints[k] = {500000.0 + 100 * i + k, -3000000.0 - k};
        }
    }
    table.count = 3;
}

}  // namespace

class TestExports : public CWindowFixture {
    Q_OBJECT

private slots:
    // Each row gives the button's object name, the expected suggested name, default suffix, filter
    // and success text.
    void exportWritesTheSelectedRecord_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("initialName");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("success");
        QTest::newRow("CAD") << "exportCad" << QStringLiteral("工程制图") << "dxf" << "(*.dxf)"
                             << QStringLiteral("已成功导出为CAD文件，谢谢！");
        QTest::newRow("EXCEL") << "exportExcel" << QStringLiteral("EXCEL表格") << "csv" << "(*.csv)"
                               << QStringLiteral("已成功导出为EXCEL文件，谢谢！");
    }

    void exportWritesTheSelectedRecord()
    {
        QFETCH(QString, button);
        QFETCH(QString, initialName);
        QFETCH(QString, suffix);
        QFETCH(QString, filter);
        QFETCH(QString, success);
        // Record 0 is shown first; a click on row 1 makes it the exported one.
        FillTable();
        // The list rows are built from the table, and record 0 is shown first, so a correct export
        // must follow the click on row 1 and not the first selection.
        for (int i = 0; i < 3; ++i) m_dlg->InsertRecordItem(i, i);
        m_dlg->SelectRecord(0);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->item(1, 0)).center());
        // The scripted save dialog returns this path.
        m_dialogs->saveAnswer = m_dir->filePath(initialName + '.' + suffix);
        Click(button.toLatin1().constData());

        // Exactly one save dialog and one message are expected for each export.
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        const SaveFileRequest& request = m_dialogs->saveRequests[0];
        QCOMPARE(request.initialName, initialName);
        QCOMPARE(request.defaultSuffix, suffix);
        QCOMPARE(request.filters, QStringList{filter});
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("温馨提示："));
        QCOMPARE(m_dialogs->messages[0].text, success);

        // Record 1: three points, so two lines or two LINE entities.
        const QByteArray written = ReadAll(m_dialogs->saveAnswer);
        if (suffix == QLatin1String("csv")) {
            // Record 1's three points give two rows at latitude 31, for points 0 and 1.
            QCOMPARE(written, QByteArray("31.000000,113.500000\n31.000000,114.500000\n"));
        } else {
            // Two LINE entities for three points; 500100.0 is record 1's first x and 500000.0
            // record 0's, so only the clicked record was written.
            QCOMPARE(written.count("\nLINE\n"), 2);
            QVERIFY(written.contains("500100.0"));
            QVERIFY(!written.contains("500000.0"));
        }
    }

    void gisAndReportFollowTheChosenFilter_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("epsg");  // of the GIS file's layers; 0 for the report
        // Filter -1 is the "preselected" case; filter 3 picks the Shapefile in the zone plane
        // (EPSG 4526); filter 0 with a .kml name checks that the name's extension overrides the
        // filter. An epsg of 0 marks the report case.
        QTest::newRow("GeoPackage, preselected") << "exportGis" << -1 << "a.gpkg" << 4326;
        QTest::newRow("Shapefile in the zone plane") << "exportGis" << 3 << "b.shp" << 4526;
        QTest::newRow("name's extension over the filter") << "exportGis" << 0 << "c.kml" << 4326;
        QTest::newRow("report") << "exportReport" << -1 << QStringLiteral("测量报告.pdf") << 0;
    }

    void gisAndReportFollowTheChosenFilter()
    {
        QFETCH(QString, button);
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(int, epsg);
        FillTable();
        // Record 2 has four points, which the feature's "points" field must show.
        m_dlg->SelectRecord(2);
        m_dialogs->saveAnswer = m_dir->filePath(name);
        m_dialogs->saveFilterAnswer = filter;
        Click(button.toLatin1().constData());

        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        const SaveFileRequest& request = m_dialogs->saveRequests[0];
        // The dialog is always opened with the first filter preselected, whatever answer is
        // scripted.
        QCOMPARE(request.selectedFilter, 0);
        // The report case checks its own filter, name, message and PDF header, then returns.
        if (epsg == 0) {
            QCOMPARE(request.filters, QStringList{QStringLiteral("PDF (*.pdf)")});
            QCOMPARE(request.initialName, QStringLiteral("测量报告"));
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("已成功导出为测量报告，谢谢！"));
            QVERIFY(ReadAll(m_dialogs->saveAnswer).startsWith("%PDF-"));
            return;
        }
        QCOMPARE(request.filters.size(), 7);
        QCOMPARE(request.filters[0], QStringLiteral("GeoPackage (*.gpkg)"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("gpkg"));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("已成功导出为GIS文件，谢谢！"));
        // Drivers must be registered before GDALDataset::Open can read the written file.
        GDALAllRegister();
        const std::unique_ptr<GDALDataset> file(
            GDALDataset::Open(QFile::encodeName(m_dialogs->saveAnswer).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        QVERIFY(file);
        OGRLayer* outline = file->GetLayer(0);
        QVERIFY(outline && outline->GetSpatialRef());
        // The first layer's authority code must match the row's EPSG, 4326 or 4526.
        QCOMPARE(QByteArray(outline->GetSpatialRef()->GetAuthorityCode(nullptr)), QByteArray::number(epsg));
        QCOMPARE(int(outline->GetFeatureCount()), 1);  // record 2: four points
        std::unique_ptr<OGRFeature> feature(outline->GetNextFeature());
        QCOMPARE(feature->GetFieldAsInteger("points"), 4);
    }

    // Nothing loaded: each export says so, asks for no file and writes none.
    void exportsNeedARecord()
    {
        // Nothing is loaded here, so each of the five exports, image included, should stop before
        // asking for a file.
        m_dialogs->saveAnswer = m_dir->filePath(QStringLiteral("out.file"));
        for (const char* button : {"exportCad", "exportExcel", "exportGis", "exportReport", "exportImage"}) Click(button);
        QVERIFY(m_dialogs->saveRequests.isEmpty());
        QCOMPARE(m_dialogs->messages.size(), 5);
        for (const CScriptedDialogs::Message& message : m_dialogs->messages) {
            QCOMPARE(message.caption, QStringLiteral("温馨提示："));
            QCOMPARE(message.text, QStringLiteral("请先导入测量记录。"));
        }
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void cancelledSaveWritesNothing()
    {
        FillTable();
        m_dlg->SelectRecord(0);
        // No save answer is scripted in this test; four save requests, no message and an empty
        // folder are expected.
        for (const char* button : {"exportCad", "exportExcel", "exportGis", "exportReport"}) Click(button);
        QCOMPARE(m_dialogs->saveRequests.size(), 4);
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void failedExportNamesTheFileAndTheReason()
    {
        FillTable();
        m_dlg->SelectRecord(0);
        for (const char* button : {"exportCad", "exportExcel", "exportGis", "exportReport"}) {
            // The path lies under a folder that does not exist, so writing fails with ENOENT, and
            // the message must name both the path and the system's text for that error.
            m_dialogs->saveAnswer = m_dir->filePath(QStringLiteral("missing/out.file"));
            Click(button);
        }
        QCOMPARE(m_dialogs->messages.size(), 4);
        for (const CScriptedDialogs::Message& message : m_dialogs->messages) {
            QCOMPARE(message.caption, QStringLiteral("温馨提示："));
            QVERIFY2(message.text.contains(m_dialogs->saveAnswer), qPrintable(message.text));
            QVERIFY2(message.text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(message.text));
            QVERIFY(!message.text.contains(QStringLiteral("成功")));
        }
    }

    // A Shapefile name its driver would change (and so write other files than asked) is refused
    // with the characters named; the file it would have become is untouched.
    void shapefileNameItCannotKeepIsRefused()
    {
        FillTable();
        m_dlg->SelectRecord(0);
        // a_c.shp stands where a driver-changed name would write; its unchanged bytes show the
        // export never reached it.
        WriteFile(m_dir->filePath(QStringLiteral("a_c.shp")), "another export");
        m_dialogs->saveAnswer = m_dir->filePath(QStringLiteral("a:c?.shp"));
        Click("exportGis");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY2(m_dialogs->messages[0].text.contains(QStringLiteral("这种格式的文件名里不能有这些字符：:?")),
                 qPrintable(m_dialogs->messages[0].text));
        // Only the existing file remains, so no part of the Shapefile was written.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("a_c.shp")});
        QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("a_c.shp"))), QByteArray("another export"));
    }
};

VARNEL_WINDOW_TEST_MAIN(TestExports)
#include "tst_exports.moc"
