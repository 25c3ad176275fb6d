// The main window's export commands: the selected record in a format of the table of formats
// ("导出CAD...", "导出EXCEL...", "导出GIS...", "导出报告..."), the picture of the window
// ("导出图片..."), and the listed records sent to a shared database ("发布到服务器...").
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include "app/archivesession.h"
#include "app/exportmodules.h"
#include "app/publishdlg.h"
#include "app/varneldlg.h"
#include "export/imageexport.h"
#include "export/record_formats.h"
#include "export/safe_file.h"

namespace {

QString ExportFailureText(const QString& file, const QString& reason)
{
    return QStringLiteral("导出失败，文件“%1”未能写入：%2").arg(QDir::toNativeSeparators(file), reason);
}

// The save dialog of a command: its formats' filters, the first preselected.
SaveFileRequest SaveRequestFor(ExportCommand command)
{
    SaveFileRequest request{QStringLiteral("另存为"), {}, {}, {}, 0};
    for (const RecordFormat& format : RecordFormats()) {
        if (format.command != command) continue;
        if (request.filters.isEmpty()) {
            request.initialName = QString::fromUtf8(format.defaultName);
            request.defaultSuffix = QString::fromUtf8(format.suffix);
        }
        request.filters << QString::fromUtf8(format.filter);
    }
    return request;
}

// The row of the filter the user chose; a name whose extension belongs to another format of
// the command takes that one, as the converter would. The GIS writers tell their formats apart
// by the extension: a GIS name with none of theirs gets the chosen format's.
const RecordFormat* ChosenFormat(ExportCommand command, const QString& filter, QString& file)
{
    const RecordFormat* chosen = nullptr;
    for (const RecordFormat& format : RecordFormats())
        if (format.command == command && (chosen == nullptr || filter == QString::fromUtf8(format.filter)))
            chosen = &format;
    const QString suffix = QLatin1Char('.') + QString::fromUtf8(chosen->suffix);
    if (file.endsWith(suffix, Qt::CaseInsensitive)) return chosen;
    const RecordFormat* byName = FormatForPath(RecordFormats(), command, QFile::encodeName(file).toStdString());
    if (byName != nullptr) return byName;
    if (command == ExportCommand::Gis) file += suffix;
    return chosen;
}

}  // namespace

bool CVarnelDlg::HaveRecordToExport()
{
    if (TheRecordTable().count > 0) return true;
    Notify(QStringLiteral("请先导入测量记录。"));
    return false;
}

void CVarnelDlg::ExportSelected(ExportCommand command)
{
    // With nothing loaded there is nothing to write: an empty file reported as a success would
    // mislead.
    if (!HaveRecordToExport()) return;
    if (QString unavailable; !LoadCommandWriters(command, &unavailable)) {
        Notify(unavailable);
        return;
    }
    const RecordTable& table = TheRecordTable();
    QString filter;
    QString file = m_dialogs->SaveFile(this, SaveRequestFor(command), &filter);
    if (file.isEmpty()) return;
    const RecordFormat* format = ChosenFormat(command, filter, file);
    int error = 0;
    if (format->writer(QFile::encodeName(file).constData(), table.records[table.selected], &error) == 0) {
        Notify(QString::fromUtf8(format->successText));
        return;
    }
    QString reason = error != 0 ? QString::fromLocal8Bit(ExportErrorText(error)) : QStringLiteral("未知错误");
    if (error == NameCharactersError)
        reason = QStringLiteral("这种格式的文件名里不能有这些字符：%1")
                     .arg(QString::fromUtf8(RecordFormatRefusedCharacters(*format, QFile::encodeName(file).toStdString())));
    Notify(ExportFailureText(file, reason));
}

void CVarnelDlg::OnExportCad()
{
    ExportSelected(ExportCommand::Cad);
}

void CVarnelDlg::OnExportExcel()
{
    ExportSelected(ExportCommand::Excel);
}

void CVarnelDlg::OnExportGis()
{
    ExportSelected(ExportCommand::Gis);
}

void CVarnelDlg::OnExportReport()
{
    ExportSelected(ExportCommand::Report);
}

void CVarnelDlg::OnExportImage()
{
    if (!HaveRecordToExport()) return;
    const QString file = m_dialogs->SaveFile(this, SaveRequestFor(ExportCommand::Picture));
    if (file.isEmpty()) return;
    // The window repaints where the save dialog was, and takes no input until it is captured.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop pause;
    QTimer::singleShot(2000, Qt::PreciseTimer, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);

    QString reason;
    QImage picture;
    const int captured = CaptureWindowPicture(*this, picture, &reason);
    QGuiApplication::restoreOverrideCursor();
    if (captured == 0 && WriteImageFile(picture, file, &reason) == 0)
        Notify(QString::fromUtf8(FormatForPath(RecordFormats(), ExportCommand::Picture, QFile::encodeName(file).toStdString())
                                     ->successText));
    else
        Notify(ExportFailureText(file, reason));
}

void CVarnelDlg::OnPublish()
{
    if (!HaveRecordToExport()) return;
    const RecordArchive* archive = m_archive->Archive();
    CPublishDlg dialog(this, *m_dialogs, TheRecordTable(), archive && archive->Writable() ? archive->Path() : std::string());
    dialog.exec();
}
