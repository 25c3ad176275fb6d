// "发布到服务器..." against a real PostgreSQL + PostGIS cluster started for the test: the listed
// records sent once, the password asked for and not kept, a stalled server cancelled while the
// window goes on.
#include "archive/record_archive.h"
#include <unordered_set>
#include <QTemporaryDir>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>

#include "app/publishdlg.h"
#include "publish/pg_session.h"
#include "tests/support/pgtestserver.h"
#include "tests/support/windowfixture.h"
#include "tests/support/windowtestmain.h"

class TestPublish : public CWindowFixture {
    Q_OBJECT

private slots:
    // Skips the whole class when PostgreSQL cannot run here, then starts one server for every test
    // and creates the "office" database through an admin session on the "postgres" database.
    void initTestCase()
    {
        std::string why;
        if (!PgTestServer::Installed(&why)) QSKIP(qPrintable(QStringLiteral("PostgreSQL cannot run here: ") + QString::fromStdString(why)));
        m_server = std::make_unique<PgTestServer>();
        QVERIFY2(m_server->Start(), m_server->Error().c_str());
        PgSession admin;
        QVERIFY(admin.Connect({m_server->ConnInfo("postgres")}));
        QVERIFY(admin.Exec("CREATE DATABASE office"));
        // Points libpq at a password file that does not exist, so no stored password can be found
        // and the only password source left is the prompt the dialog raises.
        qputenv("PGPASSFILE", "/nonexistent");
    }
    void cleanupTestCase() { m_server.reset(); }

    // Qt runs slots in declaration order, so this runs before any import: the table is empty and
    // the click gives exactly one message.
    void nothingListedNothingToPublish()
    {
        Click("publish");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("请先导入测量记录。"));
    }

    void listedRecordsPublishedOnceWithThePasswordAsked()
    {
        m_dlg->ImportPaths({QFile::encodeName(QDir(QStringLiteral(VARNEL_TEST_DATA "/../../samples")).absolutePath())});
        QCOMPARE(TheRecordTable().count, 5);
        // The connection string's password is empty, so publishing must ask; passwordAnswer is
        // what the fixture's dialogs answer to that question.
        const QString conn = QString::fromStdString(m_server->ConnInfo("office", PgTestServer::kUser, ""));
        m_dialogs->passwordAnswer = QString::fromLatin1(PgTestServer::kPassword);
        const QString results[] = {QStringLiteral("已发布 5 个，服务器已有 0 个"), QStringLiteral("已发布 0 个，服务器已有 5 个")};
        // The archive remembers the first run: the second sends nothing, found there.
        const QTemporaryDir folder;
        // Both runs share this archive path, which is how the second run learns that all five
        // records are already on the server.
        const std::string archivePath = QFile::encodeName(folder.filePath(QStringLiteral("records.sqlite"))).toStdString();
        for (int run = 0; run < 2; ++run) {
            CPublishDlg dialog(m_dlg.get(), *m_dialogs, TheRecordTable(), archivePath);
            dialog.show();
            dialog.findChild<QLineEdit*>(QStringLiteral("connection"))->setText(conn);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("publish")), Qt::LeftButton);
            // Publishing runs asynchronously; this waits up to 30 s for it to stop and leave a
            // result text.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsRunning() && !dialog.ResultText().isEmpty(), 30000);
            QCOMPARE(dialog.ResultText(), results[run]);
            // The bar reaches 5 on the second run too, so records found on the server still count
            // as progress.
            QCOMPARE(dialog.findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 5);
            // Asked each time: the password is not kept, not even in the remembered connection.
            QCOMPARE(m_dialogs->passwordLabels.size(), run + 1);
            QVERIFY(!CPublishDlg::LastConnection().contains(QLatin1String(PgTestServer::kPassword)));
        }
        RecordArchive archive;
        QVERIFY(archive.Open(archivePath));
        std::unordered_set<std::string> marked;
        // The archive keys each server as user@host:port/database, and all five records are marked
        // for this one.
        QVERIFY(archive.PublishedTo("varnel@127.0.0.1:" + std::to_string(m_server->Port()) + "/office", marked));
        QCOMPARE(int(marked.size()), 5);
    }

    void stalledServerCancelledWhileTheWindowGoesOn()
    {
        m_dlg->ImportPaths({QFile::encodeName(QStringLiteral(VARNEL_TEST_DATA "/../../samples/GNSS_0005.nmea"))});
        const FakePgPort stalled(FakePgPort::Answer::Nothing);
        CPublishDlg dialog(m_dlg.get(), *m_dialogs, TheRecordTable());
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("connection"))->setText(QString::fromStdString(stalled.ConnInfo()));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("publish")), Qt::LeftButton);
        QElapsedTimer timer;
        timer.start();
        // The window's own thread is free: its timers and painting go on meanwhile.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        // qWait keeps the event loop running; a 20 ms timer ticks about 25 times in 500 ms, and at
        // least 10 proves the GUI thread was not blocked.
        QTest::qWait(500);
        QVERIFY(dialog.IsRunning());
        QVERIFY(ticks >= 10);
        // Closing while running cancels the publish; the window itself stays open, as checked
        // last.
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("close")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsRunning(), 1500);
        QVERIFY(timer.elapsed() < 1900);  // before the 2 s timeout: the cancel stopped it
        QVERIFY2(dialog.ResultText().startsWith(QStringLiteral("已取消。")), qPrintable(dialog.ResultText()));
        QVERIFY(dialog.isVisible());
    }

private:
    // Shared by every test; cleanupTestCase destroys it before the application exits.
    std::unique_ptr<PgTestServer> m_server;
};

VARNEL_WINDOW_TEST_MAIN(TestPublish)
#include "tst_publish.moc"
