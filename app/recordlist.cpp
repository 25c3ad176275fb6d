#include "app/recordlist.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "app/filepicker.h"
#include "import/record_labels.h"
#include "import/visible_name.h"
#include "map/placenote.h"

namespace {

// A list cell whose tooltip is made when it is asked for, from the record of the cell's row (the
// list's rows are the table's slots): a folder import fills 200 rows and nobody hovers most of them.
class CRecordItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    QVariant data(int role) const override
    {
        if (role != Qt::ToolTipRole) return QTableWidgetItem::data(role);
        const int slot = row();
        if (slot < 0 || slot >= TheRecordTable().count) return {};
        return RecordToolTip(TheRecordTable().records[slot]);
    }
};

}  // namespace

// QString::asprintf formats in the C locale whatever locale QApplication set for the C library.
QString RecordTimeText(const MeasureRecord& r)
{
    return QString::asprintf("%04d-%02d-%02d  %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
}

QString RecordValueText(const MeasureRecord& r)
{
    if (r.type == Distance) return QString::asprintf("%.2f 米", r.curveLength);
    return QString::asprintf("%.2f 亩", r.areaMu);
}
QString FileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString RecordToolTip(const MeasureRecord& r)
{
    const QString kind = QString::fromUtf8(MeasureTypeText(r.type));
    const QString name = QString::fromStdString(VisibleName(DisplayName(RecordFileName(r.path)).toStdString()));
    QString tip = QStringLiteral("文件：%1\n类型：%2").arg(name, kind);
    // Where the field lies: one lookup in the built-in place table, a few microseconds.
    if (const QString place = RecordPlaceText(r); !place.isEmpty()) tip += QStringLiteral("\n位置：") + place;
    return tip;
}

RecordListColumns RecordListColumnWidths(int clientWidth)
{
    const float width = static_cast<float>(clientWidth);
    return {static_cast<int>(width * 0.53f), static_cast<int>(width * 0.405f)};
}

CRecordList::CRecordList(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setObjectName(QStringLiteral("recordList"));
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // Tab leaves the list for the buttons instead of walking its cells.
    setTabKeyNavigation(false);
    // The time column is a pixel or two narrower than its text in some fonts: better clipped
    // by a pixel than cut to "…".
    setTextElideMode(Qt::ElideNone);

    // The selection stays as visible when the list does not have the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    auto* time = new QTableWidgetItem(QStringLiteral("测量时间"));
    time->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(0, time);
    auto* value = new QTableWidgetItem(QStringLiteral("测量结果"));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setHorizontalHeaderItem(1, value);

    // The highlighted row is the shown one, whichever way it became current.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!m_showing) emit rowActivated(current.row());
    });
    // A click below the last row would drop the highlight, leaving the shown row unmarked.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QItemSelectionModel* selection = selectionModel();
        if (!selection->hasSelection() && selection->currentIndex().isValid())
            selection->select(selection->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit rowActivated(index.row()); });
}

void CRecordList::FitColumns()
{
    const RecordListColumns widths = RecordListColumnWidths(width() - 2 * frameWidth());
    setColumnWidth(0, widths.time);
    setColumnWidth(1, widths.value);
}

void CRecordList::Fill()
{
    const int count = TheRecordTable().count;
    setRowCount(0);  // every row anew, whatever it showed
    setRowCount(count);
    for (int slot = 0; slot < count; ++slot) SetRecordItems(slot, slot);
}

void CRecordList::InsertRecordItem(int position, int slot)
{
    insertRow(position);
    SetRecordItems(position, slot);
}

void CRecordList::SetRecordItems(int row, int slot)
{
    const MeasureRecord& record = TheRecordTable().records[slot];
    setItem(row, 0, new CRecordItem(RecordTimeText(record)));
    auto* value = new CRecordItem(RecordValueText(record));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, 1, value);
}

void CRecordList::ShowCurrent(int row)
{
    {
        const QScopedValueRollback<bool> showing(m_showing, true);
        setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    scrollToItem(item(row, 0), QAbstractItemView::EnsureVisible);
}

void CRecordList::keyPressEvent(QKeyEvent* event)
{
    // Enter shows the current row; it would otherwise reach the default button "退出".
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit rowActivated(currentRow());
        return;
    }
    // Home and End go to the first and the last row, as in a list, not along the row.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && event->modifiers() == Qt::NoModifier) {
        if (rowCount() > 0) {
            setCurrentCell(event->key() == Qt::Key_Home ? 0 : rowCount() - 1, 0);
            scrollToItem(currentItem());
        }
        return;
    }
    QTableWidget::keyPressEvent(event);
}
