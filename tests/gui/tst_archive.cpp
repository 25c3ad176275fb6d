// The record archive in the window: what each import stores and says, the archive window
// (filter, sort, fields edited in place, add to list, delete and restore, backup), an archive
// that cannot be used, and an instrument's drive noticed when it is mounted.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <string>

#include <sqlite3.h>

#include "app/archivemodel.h"
#include "app/archivesession.h"
#include "app/archivewindow.h"
#include "app/importstatus.h"
#include "app/varneldlg.h"
#include "app/volumewatch.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowfixture.h"
#include "tests/support/windowtestmain.h"

namespace {

// A small record file whose points carry `second` in their time, so records tell apart; day
// sets the date.
void WriteRecordFile(const QString& path, int second, int day = 11)
{
    // QVERIFY in a void helper returns only from this helper on failure, so a file that cannot be
    // opened leaves the calling test running with no file written.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each of the three lines holds the date, a time whose minute is the line index and whose
    // second is second % 60, and two coordinates with i and i*i appended; for example, second 75,
    // i = 2 and day 11 give "2026-04-11,10:02:15,22.502,113.904". Because of the % 60, two records
    // whose seconds differ by 60 are only told apart by day.
    for (int i = 0; i < 3; ++i)
        file.write(QString::asprintf("2026-04-%02d,10:%02d:%02d,22.50%d,113.90%d\r\n", day, i, second % 60, i, i * i)
                       .toLatin1());
}

}  // namespace

class TestArchive : public CWindowFixture {
    Q_OBJECT

    CImportStatus* ImportLine() const { return m_dlg->findChild<CImportStatus*>(QStringLiteral("importStatus")); }
    // Found by object name on each call; a null result here would crash the Summary() calls in the
    // tests.
    CImportStatus* ArchiveLine() const { return m_dlg->findChild<CImportStatus*>(QStringLiteral("archiveStatus")); }
    // The archive lives under the fixture's data folder, so each test starts from whatever that
    // folder holds.
    QString ArchivePath() const { return m_data->filePath(QStringLiteral("Varnel/records.sqlite")); }
    QString Folder(const QString& name) const
    {
        // mkpath also succeeds when the folder already exists, so tests may ask for the same name
        // twice.
        QDir(m_dir->path()).mkpath(name);
        return m_dir->filePath(name);
    }
    void ImportFolder(const QString& folder)
    {
        // The scripted folder dialog returns this answer when OnImportDevice asks for a folder, so
        // the import runs without a real dialog.
        m_dialogs->folderAnswer = folder;
        m_dlg->OnImportDevice();
    }
    CArchiveWindow* OpenArchiveWindow()
    {
        // The window must be active before the Ctrl+L key click, or the shortcut would not reach
        // it; on a timeout this returns null and the caller's QVERIFY fails.
        m_dlg->activateWindow();  // back from the import's waiting window
        if (!QTest::qWaitForWindowActive(m_dlg.get())) return nullptr;
        QTest::keyClick(m_dlg.get(), Qt::Key_L, Qt::ControlModifier);
        // The archive window is looked up as a child of the main window, which the shortcut is
        // expected to have created.
        auto* window = m_dlg->findChild<CArchiveWindow*>();
        if (window) QTest::qWaitForWindowExposed(window);
        return window;
    }
    // The archive window's column as shown, top to bottom.
    static QStringList Column(const CArchiveWindow* window, ArchiveColumn column)
    {
        // Reads the window's own model, so sorting and filtering must show up in that model's row
        // order for the checks to see them.
        QStringList texts;
        const CArchiveModel* model = window->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, int(column)).data().toString();
        return texts;
    }

private slots:
    void init()
    {
        // Waiting for activation here lets later key clicks and shortcuts reach the main window.
        CWindowFixture::init();
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    }

    // Every import stores what it loads; the same bytes a second time are known.
    void importsAreArchivedOnce()
    {
        // First import: two new files give "2 new, 0 known"; adding three more and importing the
        // folder again lists all five but archives only the three new ones, with the two earlier
        // ones counted as known.
        const QString device = Folder(QStringLiteral("device"));
        for (int i = 0; i < 2; ++i) WriteRecordFile(device + QString::asprintf("/old%d.nmea", i), i);
        ImportFolder(device);
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已保存到记录库：2 个新记录，0 个已有"));
        for (int i = 0; i < 3; ++i) WriteRecordFile(device + QString::asprintf("/new%d.nmea", i), 10 + i);
        ImportFolder(device);
        QCOMPARE(ImportLine()->Summary(), QStringLiteral("已导入 5 个记录"));
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已保存到记录库：3 个新记录，2 个已有"));

        // A single file, and the same file again under another name.
        WriteRecordFile(m_dir->filePath(QStringLiteral("one.nmea")), 30);
        QFile::copy(m_dir->filePath(QStringLiteral("one.nmea")), m_dir->filePath(QStringLiteral("copy.nmea")));
        m_dialogs->openAnswer = m_dir->filePath(QStringLiteral("one.nmea"));
        m_dlg->OnImportFile();
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已保存到记录库：1 个新记录，0 个已有"));
        // ImportPaths takes encoded byte paths, as QFile::encodeName produces.
        m_dlg->ImportPaths({QFile::encodeName(m_dir->filePath(QStringLiteral("copy.nmea")))});
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已保存到记录库：0 个新记录，1 个已有"));
        // 2 + 3 + 1 distinct records; the copy adds none.
        QCOMPARE(m_dlg->ArchiveSession().Archive()->RecordCount(), 6);
    }

    // The list keeps its first 200; the archive keeps them all and the line says so.
    void aFolderPastTheListIsArchivedWhole()
    {
        const QString device = Folder(QStringLiteral("many"));
        // The day is 1 + i / 60, so files i and i + 60, which share second i % 60, still differ;
        // for example, i = 60 gives day 2 at second 0 where i = 0 had day 1. The %03d keeps names
        // in index order.
        for (int i = 0; i < MaxRecords + 7; ++i) WriteRecordFile(device + QString::asprintf("/r%03d.nmea", i), i, 1 + i / 60);
        ImportFolder(device);
        // The list stops at MaxRecords, while the import line names the 7 left out and says all 7
        // went to the archive.
        QCOMPARE(TheRecordTable().count, MaxRecords);
        QVERIFY2(ImportLine()->Summary().contains(QStringLiteral("另有 7 个文件未列出（7 个已存入记录库）")), qPrintable(ImportLine()->Summary()));
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已保存到记录库：207 个新记录，0 个已有"));
    }

    void archiveWindowFiltersSortsAndEdits()
    {
        const QString device = Folder(QStringLiteral("device"));
        // The days 12, 11 and 13 make the newest-first order north, east, west, whatever the
        // names.
        WriteRecordFile(device + "/east.nmea", 1, 12);
        WriteRecordFile(device + "/west CAR.nmea", 2, 11);
        WriteRecordFile(device + "/north DISTANCE.nmea", 3, 13);
        ImportFolder(device);
        CArchiveWindow* window = OpenArchiveWindow();
        QVERIFY(window);
        // The newest first.
        QCOMPARE(Column(window, ArchiveColumn::FileName),
                 QStringList({"north DISTANCE.nmea", "east.nmea", "west CAR.nmea"}));
        // The expected types pair "DISTANCE" in a name with 距离, "CAR" with 车辆 and neither with 面积.
        QCOMPARE(Column(window, ArchiveColumn::Type), QStringList({"距离", "面积", "车辆"}));

        auto* table = window->findChild<QTableView*>(QStringLiteral("archiveTable"));
        // Setting the header's sort indicator is what reorders the model here; ascending by name
        // puts east first.
        table->horizontalHeader()->setSortIndicator(int(ArchiveColumn::FileName), Qt::AscendingOrder);
        QCOMPARE(Column(window, ArchiveColumn::FileName),
                 QStringList({"east.nmea", "north DISTANCE.nmea", "west CAR.nmea"}));

        // Typing filters at once.
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("archiveSearch"));
        // Lower-case "car" matching "west CAR.nmea" shows the filter ignores case.
        QTest::keyClicks(search, QStringLiteral("car"));
        QCOMPARE(Column(window, ArchiveColumn::FileName), QStringList({"west CAR.nmea"}));
        search->clear();
        auto* type = window->findChild<QComboBox*>(QStringLiteral("archiveType"));
        // The type combo's item data is the record type value, so findData picks the entry for
        // Distance.
        type->setCurrentIndex(type->findData(int(Distance)));
        QCOMPARE(Column(window, ArchiveColumn::FileName), QStringList({"north DISTANCE.nmea"}));
        // Index 0 must let every type through, since the customer search below finds an area
        // record.
        type->setCurrentIndex(0);

        // A customer typed into its cell is stored at once, and found by the filter.
        const QModelIndex customer = window->Model()->index(0, int(ArchiveColumn::Customer));
        QVERIFY(window->Model()->flags(customer) & Qt::ItemIsEditable);
        table->setFocus();
        table->setCurrentIndex(customer);
        table->edit(customer);
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        // setText stands in for an input method, since keyClicks cannot type these characters; the
        // quote, parenthesis, semicolon and dashes must come back unchanged from the archive.
        editor->setText(QStringLiteral("张三 'x'); --"));  // typed by an input method
        QTest::keyClick(editor, Qt::Key_Return);
        // Return should commit the edit and close the editor; QTRY polls until the editor is gone
        // or hidden.
        QTRY_VERIFY(!table->viewport()->findChild<QLineEdit*>() || !table->viewport()->findChild<QLineEdit*>()->isVisible());
        RecordArchive* archive = m_dlg->ArchiveSession().Archive();
        ArchiveRow row;
        // Reading the row back from the archive by its id checks that the text was stored, not
        // just shown in the model.
        QVERIFY(archive->ReadRow(window->Model()->IdAt(0), row));
        QCOMPARE(QString::fromStdString(row.customer), QStringLiteral("张三 'x'); --"));
        search->setText(QStringLiteral("张三"));
        QCOMPARE(Column(window, ArchiveColumn::FileName), QStringList({"east.nmea"}));
    }

    // "加入列表" puts the chosen records on top of the list and shows the first; "删除..." asks,
    // and "最近删除" brings them back.
    void addToListDeleteAndRestore()
    {
        const QString device = Folder(QStringLiteral("device"));
        WriteRecordFile(device + "/a.nmea", 1, 11);
        WriteRecordFile(device + "/b.nmea", 2, 12);
        WriteRecordFile(device + "/c.nmea", 3, 13);
        ImportFolder(device);
        WriteRecordFile(m_dir->filePath(QStringLiteral("other.nmea")), 9, 14);
        m_dlg->ImportPaths({QFile::encodeName(m_dir->filePath(QStringLiteral("other.nmea")))});
        // Three from the folder plus one from the single file.
        QCOMPARE(TheRecordTable().count, 4);
        // A new run: the list is empty again, the archive is not.
        std::memset(&TheRecordTable(), 0, sizeof(RecordTable));
        List()->setRowCount(0);

        CArchiveWindow* window = OpenArchiveWindow();
        QVERIFY(window);
        auto* table = window->findChild<QTableView*>(QStringLiteral("archiveTable"));
        table->horizontalHeader()->setSortIndicator(int(ArchiveColumn::FileName), Qt::AscendingOrder);
        // Rows 1 and 3 below are therefore b.nmea and other.nmea.
        QCOMPARE(Column(window, ArchiveColumn::FileName), QStringList({"a.nmea", "b.nmea", "c.nmea", "other.nmea"}));
        table->selectionModel()->select(window->Model()->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(window->Model()->index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("archiveAdd")), Qt::LeftButton);
        // The two chosen records fill the emptied list in table order, and the first becomes the
        // selected one.
        QCOMPARE(TheRecordTable().count, 2);
        QCOMPARE(QFileInfo(QFile::decodeName(TheRecordTable().records[0].path)).fileName(), QStringLiteral("b.nmea"));
        QCOMPARE(QFileInfo(QFile::decodeName(TheRecordTable().records[1].path)).fileName(), QStringLiteral("other.nmea"));
        QCOMPARE(TheRecordTable().selected, 0);
        QCOMPARE(List()->rowCount(), 2);
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已从记录库加入 2 个记录"));
        // Again: they are listed already and shown, not listed twice.
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("archiveAdd")), Qt::LeftButton);
        // A second add finds both already listed, so the count stays at 2 and the line reports 0
        // added, 2 already present.
        QCOMPARE(TheRecordTable().count, 2);
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已从记录库加入 0 个记录，2 个已在列表中"));

        // Deleting asks first; a "no" deletes nothing.
        m_dialogs->confirmAnswer = false;
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("archiveDelete")), Qt::LeftButton);
        QCOMPARE(m_dialogs->questions.size(), 1);
        QCOMPARE(window->Model()->rowCount(), 4);
        m_dialogs->confirmAnswer = true;
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("archiveDelete")), Qt::LeftButton);
        // Deleted records leave the normal view.
        QCOMPARE(Column(window, ArchiveColumn::FileName), QStringList({"a.nmea", "c.nmea"}));
        auto* deleted = window->findChild<QCheckBox*>(QStringLiteral("archiveDeleted"));
        // The deleted box switches the view to deleted records only.
        deleted->setChecked(true);
        QCOMPARE(Column(window, ArchiveColumn::FileName), QStringList({"b.nmea", "other.nmea"}));
        table->selectAll();
        // Restoring everything empties the deleted view, and unchecking the box shows all four
        // again.
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("archiveRestore")), Qt::LeftButton);
        QCOMPARE(window->Model()->rowCount(), 0);
        deleted->setChecked(false);
        QCOMPARE(window->Model()->rowCount(), 4);

        // A backup is a whole archive.
        m_dialogs->saveAnswer = m_dir->filePath(QStringLiteral("backup.sqlite"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("archiveBackup")), Qt::LeftButton);
        RecordArchive copy;
        QVERIFY(copy.Open(QFile::encodeName(m_dialogs->saveAnswer).toStdString()));
        // The backup holds all four records, since the restore came before it.
        QCOMPARE(copy.RecordCount(), 4);
    }

    // An archive that cannot be used never stops an import: the line says why.
    void anUnusableArchiveDoesNotStopImports_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("a folder in its place") << "folder" << QStringLiteral("记录库不可用：无法打开记录库文件");
        QTest::newRow("made by a newer version") << "newer" << QStringLiteral("记录库不可用：记录库由较新版本的程序建立，只能查看");
        // Only a prefix is compared, because the set-aside file name continues after "corrupt-".
        QTest::newRow("not a database") << "garbage" << QStringLiteral("原记录库文件已损坏，已另存为 records.sqlite.corrupt-");
    }

    void anUnusableArchiveDoesNotStopImports()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        // The parent folder must exist before a folder, archive or file can be put at the archive
        // path.
        QDir().mkpath(QFileInfo(ArchivePath()).path());
        if (kind == QLatin1String("folder")) {
            // A directory at the archive path cannot be opened as a file.
            QDir().mkpath(ArchivePath());
        } else {
            // An archive of a later schema, or a file of something else.
            if (kind == QLatin1String("newer")) {
                RecordArchive made;
                QVERIFY(made.Open(QFile::encodeName(ArchivePath()).toStdString()));
                const std::string later = "PRAGMA user_version = " + std::to_string(ArchiveSchemaVersion + 1);
                // Raising user_version past ArchiveSchemaVersion through the raw handle marks the
                // archive as made by a later schema.
                QCOMPARE(sqlite3_exec(made.Handle(), later.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            } else {
                // Plain text where the archive file should be.
                WriteFile(ArchivePath(), "not a database at all");
            }
        }
        const QString device = Folder(QStringLiteral("device"));
        WriteRecordFile(device + "/a.nmea", 1);
        ImportFolder(device);
        // Whatever the archive's state, the import itself still lists the record.
        QCOMPARE(TheRecordTable().count, 1);
        QCOMPARE(ImportLine()->Summary(), QStringLiteral("已导入 1 个记录"));
        QVERIFY2(ArchiveLine()->Summary().startsWith(says), qPrintable(ArchiveLine()->Summary()));
        // A corrupt file is moved aside and a fresh archive is made, so the same line also reports
        // the record saved.
        if (kind == QLatin1String("garbage")) {
            QVERIFY(ArchiveLine()->Summary().endsWith(QStringLiteral("已保存到记录库：1 个新记录，0 个已有")));
            QDir folder(QFileInfo(ArchivePath()).path());
            const QStringList aside = folder.entryList({QStringLiteral("records.sqlite.corrupt-*")});
            QCOMPARE(aside.size(), 1);
            // Exactly one file is set aside, and it keeps the original bytes.
            QCOMPARE(ReadAll(folder.filePath(aside[0])), QByteArray("not a database at all"));
        }
    }

    // A mounted drive's record files are checked against the archive; the new ones are offered
    // and imported on a click, never before.
    void aMountedInstrumentIsOffered()
    {
        const QString drive = Folder(QStringLiteral("drive"));
        WriteRecordFile(drive + "/known.nmea", 1);
        // known.nmea is archived first, so it is the one record that later counts as known.
        ImportFolder(drive);
        WriteRecordFile(drive + "/new1.nmea", 2);
        WriteRecordFile(drive + "/new2.nmea", 3);
        // The list is emptied as at a fresh start; the two new files exist only on the drive.
        std::memset(&TheRecordTable(), 0, sizeof(RecordTable));
        List()->setRowCount(0);

        // CheckVolume is called directly with the drive folder in place of a real mount.
        m_dlg->findChild<CVolumeWatch*>()->CheckVolume(QFile::encodeName(drive));
        // QTRY allows the check to finish after CheckVolume returns; nothing may be imported until
        // the line is clicked.
        QTRY_COMPARE(ArchiveLine()->Summary(), QStringLiteral("检测到测量仪：2 个新记录，点击导入"));
        QCOMPARE(TheRecordTable().count, 0);
        // The click imports the whole drive: three records listed, two new to the archive and one
        // known.
        QTest::mouseClick(ArchiveLine(), Qt::LeftButton);
        QCOMPARE(TheRecordTable().count, 3);
        QCOMPARE(ArchiveLine()->Summary(), QStringLiteral("已保存到记录库：2 个新记录，1 个已有"));

        // Nothing new: nothing offered.
        ArchiveLine()->ShowText(QString());
        m_dlg->findChild<CVolumeWatch*>()->CheckVolume(QFile::encodeName(drive));
        // The wait gives a check running later time to change the line; with nothing new, it must
        // stay empty.
        QTest::qWait(200);
        QCOMPARE(ArchiveLine()->Summary(), QString());
    }
};

VARNEL_WINDOW_TEST_MAIN(TestArchive)

#include "tst_archive.moc"
