#include "app/windowtemplate.h"

#include <QFontMetrics>
#include <QScreen>

#include "import/dialogtemplate.h"

namespace {

// How a control follows the window's size when it differs from the template's.
enum class Follow { Right, RightBottom, Bottom, Height, WidthAndHeight };

struct TemplateControl {
    ControlId id;
    int x, y, width, height;  // dialog units
    Follow follow;
};

// The window's template: 725 × 315 units. The two status lines take the list's last twenty units.
constexpr QSize kTemplateSize(725, 315);
constexpr TemplateControl kTemplate[] = {
    {IDC_OUTLINE, 473, 36, 187, 178, Follow::Right},
    {IDC_IMPORT_FILE, 671, 34, 50, 14, Follow::Right},
    {IDC_EXPORT_IMAGE, 671, 117, 50, 14, Follow::Right},
    {IDC_OUTLINE_GROUP, 472, 20, 188, 195, Follow::Right},
    {IDC_RESULT_GROUP, 473, 221, 187, 90, Follow::Right},
    {IDC_RESULT_TEXT, 477, 237, 183, 71, Follow::Right},
    {IDC_HEADER, 471, 2, 225, 11, Follow::Right},
    {IDC_EXPORT_CAD, 671, 83, 50, 14, Follow::Right},
    {IDC_EXPLORER1, 146, 0, 323, 314, Follow::WidthAndHeight},
    {IDC_EXPORT_EXCEL, 671, 100, 50, 14, Follow::Right},
    {IDC_IMPORT_DEVICE, 671, 18, 50, 14, Follow::Right},
    {IDC_RECORD_LIST, 0, 0, 147, 292, Follow::Height},
    {IDC_IMPORT_STATUS, 2, 293, 143, 10, Follow::Bottom},
    {IDC_ARCHIVE_STATUS, 2, 304, 143, 10, Follow::Bottom},
    {IDC_ARCHIVE, 671, 50, 50, 14, Follow::Right},
    {IDC_QUIT, 671, 297, 50, 14, Follow::RightBottom},
    // Two of the column's empty places, below the other exports.
    {IDC_EXPORT_GIS, 671, 149, 50, 14, Follow::Right},
    {IDC_EXPORT_REPORT, 671, 165, 50, 14, Follow::Right},
    {IDC_PUBLISH, 671, 181, 50, 14, Follow::Right},
};

// The narrowest the map gets: the window's minimum width then fits a 1024-pixel screen.
constexpr int kMinMapWidth = 160;  // dialog units

// Room left on the screen for a window manager's frame, which is unknown until the window shows.
constexpr QSize kFrameAllowance(16, 48);

const TemplateControl& TemplateOf(ControlId id)
{
    for (const TemplateControl& c : kTemplate)
        if (c.id == id) return c;
    Q_UNREACHABLE();
}

// A font whose line height is cellHeight pixels, as a Windows font of that positive height.
QFont CellHeightFont(const QString& family, int cellHeight, QFont::Weight weight)
{
    // The faces the layout was drawn with, or the installed CJK faces closest to them.
    static const bool substituted = [] {
        for (const QString& face : {QStringLiteral("楷体"), QStringLiteral("隶书")})
            QFont::insertSubstitutions(face, {QStringLiteral("AR PL UKai CN"), QStringLiteral("WenQuanYi Zen Hei")});
        return true;
    }();
    (void)substituted;
    QFont font(family);
    font.setWeight(weight);
    font.setPixelSize(cellHeight);
    const int height = QFontMetrics(font).height();
    if (height > cellHeight) font.setPixelSize(qMax(1, cellHeight * cellHeight / height));
    return font;
}

}  // namespace

QFont TemplateTextFont()
{
    return CellHeightFont(QStringLiteral("楷体"), 20, QFont::Normal);
}

QFont TemplateGroupFont()
{
    return CellHeightFont(QStringLiteral("隶书"), 22, QFont::Bold);
}

CTemplateSurface::CTemplateSurface(const QWidget& window, QWidget* parent) : QWidget(parent), m_window(window)
{
    setMinimumSize(TemplateSize().width() - ControlRect(IDC_EXPLORER1).width() +
                       DialogRect(DialogBaseUnitsOf(m_window.font()), 0, 0, kMinMapWidth, 0).width(),
                   TemplateSize().height());
}

void CTemplateSurface::Place(ControlId id, QWidget* control)
{
    m_controls.append({id, control});
}

QRect CTemplateSurface::ControlRect(ControlId id) const
{
    const TemplateControl& c = TemplateOf(id);
    return DialogRect(DialogBaseUnitsOf(m_window.font()), c.x, c.y, c.width, c.height);
}

QSize CTemplateSurface::TemplateSize() const
{
    return DialogRect(DialogBaseUnitsOf(m_window.font()), 0, 0, kTemplateSize.width(), kTemplateSize.height()).size();
}

void CTemplateSurface::FitToScreen(QWidget& window) const
{
    const QRect available = window.screen()->availableGeometry();
    const QSize room = available.size() - kFrameAllowance;
    window.setMinimumSize(minimumSize().boundedTo(room));
    window.resize(TemplateSize().boundedTo(room).expandedTo(window.minimumSize()));
    const QSize outer = window.size() + kFrameAllowance;
    const QPoint centred = available.center() - QPoint(outer.width() / 2, outer.height() / 2);
    window.move(qMax(available.left(), centred.x()), qMax(available.top(), centred.y()));
}

void CTemplateSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOutControls();
}

void CTemplateSurface::LayOutControls()
{
    const QSize full = TemplateSize();
    const int dx = width() - full.width();
    const int dy = height() - full.height();
    for (const auto& [id, widget] : m_controls) {
        QRect rect = ControlRect(id);
        switch (TemplateOf(id).follow) {
        case Follow::Right: rect.translate(dx, 0); break;
        case Follow::RightBottom: rect.translate(dx, dy); break;
        case Follow::Bottom: rect.translate(0, dy); break;
        case Follow::Height: rect.setHeight(rect.height() + dy); break;
        case Follow::WidthAndHeight: rect.setSize(rect.size() + QSize(dx, dy)); break;
        }
        widget->setGeometry(rect);
    }
}
