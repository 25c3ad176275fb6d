#include "app/varneldlg.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/aboutdlg.h"
#include "app/archivesession.h"
#include "app/importstatus.h"
#include "app/recordlist.h"
#include "app/resultpanel.h"
#include "app/userguide.h"
#include "export/imageexport.h"
#include "import/dialogtemplate.h"
#include "map/explorer.h"
#include "map/mappackages.h"
#include "map/placenote.h"
#include "map/showrecord.h"

namespace {

QPushButton* AddButton(QWidget* parent, const QString& text, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

CVarnelDlg::CVarnelDlg(CUserDialogs* dialogs)
    : QDialog(nullptr, Qt::Window),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<CQtUserDialogs>()),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get()),
      m_scratch(std::make_unique<MeasureRecord>()),
      m_icon(AppIcon())
{
    // The picture command's save dialog offers the encoders' rows of the table of formats.
    RegisterPictureFormats();

    setWindowTitle(QStringLiteral("Varnel 测量数据助手"));
    setWindowIcon(m_icon);
    setFont(DialogFont());

    // The controls sit on a surface that keeps the layout's minimum size: on a screen too small
    // for it the window fits the screen and the surface scrolls, so no control is out of reach.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // not a tab stop of its own between the buttons
    m_scroll->setWidgetResizable(true);
    m_content = new CTemplateSurface(*this);
    m_content->setObjectName(QStringLiteral("content"));
    m_scroll->setWidget(m_content);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_scroll);

    // Controls in template order; the surface places them.
    m_outline = new COutlineArea(m_content);
    m_outline->setObjectName(QStringLiteral("outline"));
    QPushButton* importFile = AddButton(m_content, QStringLiteral("导入文件..."), "importFile");
    QPushButton* exportImage = AddButton(m_content, QStringLiteral("导出图片..."), "exportImage");
    m_outlineGroup = new QGroupBox(QStringLiteral("测量图形结果："), m_content);
    m_resultGroup = new QGroupBox(QStringLiteral("测量计算结果："), m_content);
    m_resultText = new CResultText(m_content);
    m_header = new QLabel(QStringLiteral("Varnel 手持式 GPS 测亩仪"), m_content);
    m_header->setObjectName(QStringLiteral("header"));
    QPushButton* exportCad = AddButton(m_content, QStringLiteral("导出CAD..."), "exportCad");
    // The map view: the browser showing the map page. It takes the focus by a click only, so
    // that Tab, which the browser keeps, never leads into it.
    m_mapArea = new CExplorer1(m_content);
    m_mapArea->setObjectName(QStringLiteral("mapArea"));
    m_mapArea->setFocusPolicy(Qt::ClickFocus);
    QPushButton* exportExcel = AddButton(m_content, QStringLiteral("导出EXCEL..."), "exportExcel");
    QPushButton* importDevice = AddButton(m_content, QStringLiteral("导入设备..."), "importDevice");
    m_list = new CRecordList(m_content);
    m_list->setGeometry(m_content->ControlRect(IDC_RECORD_LIST));
    m_list->FitColumns();
    m_status = new CImportStatus(m_content);
    m_archiveStatus = new CImportStatus(m_content);
    m_archiveStatus->setObjectName(QStringLiteral("archiveStatus"));
    m_archive = std::make_unique<CArchiveSession>();
    QPushButton* archive = AddButton(m_content, QStringLiteral("记录库..."), "archive");
    QPushButton* exportGis = AddButton(m_content, QStringLiteral("导出GIS..."), "exportGis");
    QPushButton* exportReport = AddButton(m_content, QStringLiteral("导出报告..."), "exportReport");
    QPushButton* publish = AddButton(m_content, QStringLiteral("发布到服务器..."), "publish");
    QPushButton* quit = AddButton(m_content, QStringLiteral("退出"), "quit");
    quit->setDefault(true);
    const std::pair<ControlId, QWidget*> controls[] = {
        {IDC_OUTLINE, m_outline},           {IDC_IMPORT_FILE, importFile},     {IDC_EXPORT_IMAGE, exportImage},
        {IDC_OUTLINE_GROUP, m_outlineGroup}, {IDC_RESULT_GROUP, m_resultGroup}, {IDC_RESULT_TEXT, m_resultText},
        {IDC_HEADER, m_header},             {IDC_EXPORT_CAD, exportCad},       {IDC_EXPLORER1, m_mapArea},
        {IDC_EXPORT_EXCEL, exportExcel},    {IDC_IMPORT_DEVICE, importDevice}, {IDC_RECORD_LIST, m_list},
        {IDC_IMPORT_STATUS, m_status},      {IDC_QUIT, quit},                  {IDC_EXPORT_GIS, exportGis},
        {IDC_EXPORT_REPORT, exportReport},  {IDC_ARCHIVE, archive},            {IDC_ARCHIVE_STATUS, m_archiveStatus},
        {IDC_PUBLISH, publish}};
    for (const auto& [id, control] : controls) m_content->Place(id, control);

    // Tab goes from the list down the button column, as they stand on the screen.
    QWidget* const tabOrder[] = {m_list,      importDevice, importFile,   archive,      exportCad,
                                 exportExcel, exportImage,  exportGis, exportReport, publish, quit};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // The group boxes only frame their contents; the contents stay on top of them.
    m_outline->raise();
    m_resultText->raise();

    connect(m_list, &CRecordList::rowActivated, this, &CVarnelDlg::ShowListRow);
    connect(importDevice, &QPushButton::clicked, this, &CVarnelDlg::OnImportDevice);
    connect(importFile, &QPushButton::clicked, this, &CVarnelDlg::OnImportFile);
    connect(archive, &QPushButton::clicked, this, &CVarnelDlg::OnArchive);
    auto* archiveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(archiveKey, &QShortcut::activated, this, &CVarnelDlg::OnArchive);
    connect(exportCad, &QPushButton::clicked, this, &CVarnelDlg::OnExportCad);
    connect(exportExcel, &QPushButton::clicked, this, &CVarnelDlg::OnExportExcel);
    connect(exportImage, &QPushButton::clicked, this, &CVarnelDlg::OnExportImage);
    connect(exportGis, &QPushButton::clicked, this, &CVarnelDlg::OnExportGis);
    connect(exportReport, &QPushButton::clicked, this, &CVarnelDlg::OnExportReport);
    connect(publish, &QPushButton::clicked, this, &CVarnelDlg::OnPublish);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    // Escape ends the program from any control, the map too: the browser keeps the keys it is
    // given, so the dialog's own Escape handling never sees them there.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);

    // X11 has no system menu: help (also on F1) and About sit in the window's context menu.
    auto* help = new QAction(QStringLiteral("帮助"), this);
    help->setShortcut(Qt::Key_F1);
    connect(help, &QAction::triggered, this,
            [this] { OpenUserGuide(this, *m_dialogs, QCoreApplication::applicationDirPath()); });
    addAction(help);
    auto* about = new QAction(QStringLiteral("关于 Varnel(&A)..."), this);
    connect(about, &QAction::triggered, this, &CVarnelDlg::ShowAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Files and folders dropped anywhere on the window, the map included, are imported. The
    // browser would take a drop on the map as a page to open, so drops are caught before any
    // control of the window sees them.
    setAcceptDrops(true);
    qApp->installEventFilter(this);

    // Keyboard focus on a control scrolled out of view brings it into view; a click needs not.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_content->isAncestorOf(now) && QGuiApplication::mouseButtons() == Qt::NoButton)
            m_scroll->ensureWidgetVisible(now);
    });

    SetFonts();
    m_content->FitToScreen(*this);
    m_content->LayOutControls();
    m_mapArea->LoadMapPage();
    // Packages in the data folder are offered in the map's layer switch; one that cannot be
    // read is only logged, as nobody asked for it.
    OfferStartupTilePackages(*m_mapArea);
    connect(m_mapArea, &CExplorer1::openTilePackageRequested, this, &CVarnelDlg::OnOpenTilePackage);
    ShowResult(TheRecordTable().selected);
    WatchVolumes();
    // The first tab stop of the template starts with the focus, not the default button.
    importFile->setFocus();
}

CVarnelDlg::~CVarnelDlg() = default;

void CVarnelDlg::SetFonts()
{
    const QFont text = TemplateTextFont();
    m_header->setFont(text);
    m_resultText->setFont(text);
    const QFont group = TemplateGroupFont();
    m_outlineGroup->setFont(group);
    m_resultGroup->setFont(group);
}

void CVarnelDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

int CVarnelDlg::ShowResult(int slot)
{
    if (slot < 0 || slot >= MaxRecords) return -1;
    MeasureRecord& record = TheRecordTable().records[slot];
    m_resultText->ShowSlot(TheRecordTable(), slot);
    record.drawScale = DrawScale(m_outline->size(), record);
    m_outline->ShowSlot(slot);
    return record.pointCount < 1 || !std::isfinite(record.drawScale) ? -1 : 0;
}

void CVarnelDlg::InsertRecordItem(int position, int slot)
{
    m_list->InsertRecordItem(position, slot);
}

void CVarnelDlg::SelectRecord(int slot)
{
    if (RecordTableSelect(TheRecordTable(), slot) != 0) return;
    m_list->setFocus();
    m_list->ShowCurrent(slot);
    ShowRecordOnMap(slot);
    ShowResult(slot);
}

void CVarnelDlg::ShowRecordOnMap(int slot)
{
    if (slot < 0 || slot >= TheRecordTable().count) return;
    ::ShowRecordOnMap(*m_mapArea, TheRecordTable().records[slot]);
    ShowPlaceOnMap(*m_mapArea, TheRecordTable().records[slot]);
}

void CVarnelDlg::ShowListRow(int row)
{
    if (RecordTableSelect(TheRecordTable(), row) != 0) return;
    ShowRecordOnMap(row);
    ShowResult(row);
}

void CVarnelDlg::OnListDoubleClick(int row)
{
    ShowListRow(row);
}

void CVarnelDlg::OnOpenTilePackage()
{
    const QString file = m_dialogs->OpenFile(this, QString::fromUtf8(OpenTilePackageTitle),
                                             QString::fromUtf8(TilePackageFilter));
    if (!file.isEmpty()) OpenTilePackage(file);
}

void CVarnelDlg::OpenTilePackage(const QString& path)
{
    OpenTilePackageOnMap(*m_mapArea, path, true, [this](const QString& error) { Notify(error); });
}

void CVarnelDlg::Notify(const QString& text)
{
    m_dialogs->Inform(this, QStringLiteral("温馨提示："), text);
}

bool CVarnelDlg::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildPolished:
        // The browser renders into a child that takes the focus by Tab, and keeps Tab once it has
        // it; like the browser itself, it takes the focus by a click only.
        if (watched == m_mapArea) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->setFocusPolicy(Qt::ClickFocus);
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != this) return false;
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls() && !drop->mimeData()->hasText()) return false;
        drop->acceptProposedAction();
        if (event->type() != QEvent::Drop) return true;
        // Offline map packages are shown on the map; anything else is imported.
        const QStringList packages = DroppedTilePackages(*drop->mimeData());
        if (packages.isEmpty()) ImportDrop(*drop->mimeData());
        // After the drop has ended, as an import: a refusal's message must not hold up the source.
        if (!packages.isEmpty())
            QTimer::singleShot(0, this, [this, packages] {
                for (const QString& package : packages) OpenTilePackage(package);
            });
        return true;
    }
    default: return false;
    }
}
