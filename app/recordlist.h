#pragma once
// The record list: its texts and column widths, and the list itself, whose rows are the record
// table's slots.
#include <QString>
#include <QTableWidget>

#include "import/record.h"

// "YYYY-MM-DD  hh:mm:ss", two blanks between date and time.
QString RecordTimeText(const MeasureRecord& record);

// A distance's curve length in metres, otherwise the area in mu.
QString RecordValueText(const MeasureRecord& record);

// The last component of a path: what the user calls the file.
QString FileNameOf(const QString& path);

// A row's tooltip: the record's file, its kind ("面积", "距离" or "车辆") and, when a named
// place is near, where it lies.
QString RecordToolTip(const MeasureRecord& record);

struct RecordListColumns {
    int time;
    int value;
};

// Column widths for a list of that client width, computed in single precision and truncated.
RecordListColumns RecordListColumnWidths(int clientWidth);

// The list of records: two columns, one row a record. Enter, a click, a double-click, the arrow
// keys, Home and End make a row current; each of them tells rowActivated, so that the row the
// user sees highlighted is the one shown.
class CRecordList : public QTableWidget {
    Q_OBJECT
public:
    explicit CRecordList(QWidget* parent);

    // The column widths for the list's current width.
    void FitColumns();

    // The list becomes the table: row i shows records[i].
    void Fill();

    // Inserts a row at position showing records[slot].
    void InsertRecordItem(int position, int slot);

    // Makes row the highlighted current row and scrolls it into view, without telling rowActivated.
    void ShowCurrent(int row);

signals:
    // The user made row current or asked for it to be shown; −1 for none (below the last row).
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Sets row to show records[slot].
    void SetRecordItems(int row, int slot);

    bool m_showing = false;  // ShowCurrent is moving the current row itself
};
