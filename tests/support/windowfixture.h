#pragma once
// What every window test starts from: an empty record table and a shown main window whose
// dialogs are scripted, plus a scratch folder; all of it made anew for each test function. With
// it the window's controls the tests read and press, and whole-file reads and writes.
#include <QByteArray>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <cstring>
#include <memory>

#include "tests/support/scripteddialogs.h"
#include "tests/support/testsupport.h"
#include "app/varneldlg.h"
#include "import/record.h"

// The whole content of the file at path; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path)
{
    return QByteArray::fromStdString(ReadWholeFile(QFile::encodeName(path).toStdString()));
}

// Makes path a file holding exactly content; fails the test when it cannot.
inline void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// A test class derived from it gets init and cleanup from it; one that needs more before each
// test (an active window, a record loaded) declares its own init, which calls this one first.
class CWindowFixture : public QObject {
    Q_OBJECT

protected slots:
    void init()
    {
        OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    void cleanup() { CloseWindow(); }

protected:
    void OpenWindow()
    {
        std::memset(&TheRecordTable(), 0, sizeof(RecordTable));
        m_dir = std::make_unique<QTemporaryDir>();
        // Each window has a record archive of its own, never the user's.
        m_data = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        m_dialogs = std::make_unique<CScriptedDialogs>();
        m_dlg = std::make_unique<CVarnelDlg>(m_dialogs.get());
        m_dlg->show();
    }

    // The window goes before the dialogs it uses.
    void CloseWindow()
    {
        m_dlg.reset();
        m_dialogs.reset();
        m_dir.reset();
        m_data.reset();
    }

    // A control's rectangle in screen coordinates.
    static QRect OnScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    QTableWidget* List() const { return m_dlg->findChild<QTableWidget*>(QStringLiteral("recordList")); }
    QLabel* ResultLabel() const { return m_dlg->findChild<QLabel*>(QStringLiteral("resultText")); }
    QString ShownText() const { return ResultLabel()->text(); }
    // The result text's tooltip as the pointer resting on it gets it: the window makes it only
    // when it is asked for.
    QString ResultToolTip() const
    {
        QLabel* label = ResultLabel();
        QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(label, &hover);
        QToolTip::hideText();
        return label->toolTip();
    }
    // Clicks the window's button of that object name.
    void Click(const char* button) const
    {
        QTest::mouseClick(m_dlg->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }

    std::unique_ptr<CScriptedDialogs> m_dialogs;
    std::unique_ptr<CVarnelDlg> m_dlg;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_data;  // $XDG_DATA_HOME while the window is open: its archive
};
