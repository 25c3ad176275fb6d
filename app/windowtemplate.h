#pragma once
// The main window's dialog template: its controls' rectangles in dialog units, how each follows
// the window's size, the faces the template was drawn with, and the surface that lays them out.
#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <utility>

// Control ids of the main window's template.
enum ControlId : int {
    IDC_OUTLINE = 1000,
    IDC_EXPLORER1 = 1001,
    IDC_IMPORT_FILE = 1003,
    IDC_EXPORT_IMAGE = 1004,
    IDC_RESULT_TEXT = 1005,
    IDC_HEADER = 1006,
    IDC_RESULT_GROUP = 1007,
    IDC_OUTLINE_GROUP = 1008,
    IDC_EXPORT_CAD = 1009,
    IDC_EXPORT_GIS = 1012,
    IDC_EXPORT_REPORT = 1016,
    IDC_EXPORT_EXCEL = 1013,
    IDC_IMPORT_DEVICE = 1014,
    IDC_RECORD_LIST = 1015,
    IDC_QUIT = 1,
    IDC_IMPORT_STATUS = 1020,   // the import's status line, under the list
    IDC_ARCHIVE = 1021,         // "记录库..."
    IDC_ARCHIVE_STATUS = 1022,  // the archive's status line, under the import's
    IDC_PUBLISH = 1023,
};

// The header's and the result text's face ("楷体"), and the group boxes' ("隶书"), at the
// template's cell heights; where those faces are absent, the installed CJK faces closest to them.
QFont TemplateTextFont();
QFont TemplateGroupFont();

// The surface holding every control of the template. Its minimum is the template with the
// narrowest map; whenever it is resized, the map takes the extra width, the map and the list the
// extra height, and the result panel and the buttons keep their size.
class CTemplateSurface : public QWidget {
    Q_OBJECT
public:
    // Dialog units come from the font of window, which is set already.
    explicit CTemplateSurface(const QWidget& window, QWidget* parent = nullptr);

    // Control is laid out at its template place from now on.
    void Place(ControlId id, QWidget* control);

    // Places every control for the surface's current size.
    void LayOutControls();

    // Rectangle of a template control, and the template's size, in pixels.
    QRect ControlRect(ControlId id) const;
    QSize TemplateSize() const;

    // Sizes window to the template where the screen has room, else to the minimum; a screen
    // smaller than the minimum gets a window of its size, whose surface scrolls. Centred.
    void FitToScreen(QWidget& window) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const QWidget& m_window;
    QList<std::pair<ControlId, QWidget*>> m_controls;
};
