// The archive's rows: storing an import, finding and reading records, the user's own fields,
// deleting and restoring.
#include "archive/record_archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archive/archive_text.h"
#include "import/loader.h"
#include "import/name_text.h"
#include "import/record_geodesy.h"
#include "import/record_labels.h"
#include "import/record_place.h"

namespace {

// Sort keys of ArchiveColumn, in its order; never text from outside.
constexpr const char* kSortKeys[] = {"measured_utc", "type",  "area_m2",  "area_mu",    "curve_m",   "straight_m",
                                     "place",        "customer", "field_name", "note", "name_text"};
// QueryIds indexes this table by ArchiveColumn, so the two must stay the same length and in the
// same order; adding a sort column means adding its key here at the enum's position.
static_assert(std::size(kSortKeys) == size_t(ArchiveColumn::Count));

// The name returned here is pasted into the SQL text of SetUserField, so only these fixed column
// names can reach it; a value outside the enum falls through to "note".
constexpr const char* UserFieldColumn(UserField field)
{
    switch (field) {
    case UserField::Customer: return "customer";
    case UserField::FieldName: return "field_name";
    case UserField::PricePerMu: return "price_per_mu";
    case UserField::Note: return "note";
    }
    return "note";
}

// ReadRows reads these columns by position, 0 for id through 21 for source; inserting or
// reordering a name here shifts every index used there.
constexpr const char kRowColumns[] =
    "id, sha256, file_name, name_text, measured_at, measured_utc, type, area_m2, area_mu, curve_m, straight_m, "
    "geodesic_area_m2, place, point_count, customer, field_name, note, price_per_mu, imported_at, deleted_at, path, "
    "source";

// Local wall-clock time to the second followed by its UTC offset, used for imported_at, deleted_at
// and published_at; tm_gmtoff gives the offset in seconds east of UTC.
std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text + UtcOffsetText(local.tm_gmtoff);
}

// Read as a blob so every byte is kept, embedded NULs included, for TEXT and BLOB columns alike; a
// NULL column gives an empty string, so NULL and empty are not told apart.
std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

// Any name other than the vehicle or distance type name, including an empty one, is read back as
// Area.
int TypeOfName(const std::string& name)
{
    if (name == MeasureTypeName(Vehicle)) return Vehicle;
    if (name == MeasureTypeName(Distance)) return Distance;
    return Area;
}

// SQLITE_TRANSIENT makes SQLite copy the text at bind time, so temporaries such as NameText(name)
// or a local buffer may be passed.
void BindText(sqlite3_stmt* statement, int index, std::string_view text)
{
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// SQLITE_STATIC means SQLite keeps the pointer, not a copy: the bytes must stay alive until the
// statement is reset or rebound, which is why StoreBytes binds inside a Reset scope.
void BindBlob(sqlite3_stmt* statement, int index, std::string_view bytes)
{
    sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_STATIC);
}

// Resets a kept statement whatever happens on the way out.
struct Reset {
    sqlite3_stmt* statement;
    // Reset runs before clearing the bindings, so a persistent statement is ready to step again
    // and holds no pointer into a caller's buffer once the scope ends.
    ~Reset()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

// Prepares once and keeps the statement for reuse; a statement that is already prepared is
// returned as it is, so each cached statement must always be given the same SQL.
bool RecordArchive::Prepare(sqlite3_stmt*& statement, const char* sql)
{
    if (statement) return true;
    const int code = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    return code == SQLITE_OK || Fail(code);
}

// The counts are zeroed on every call, including one that joins an import already open.
bool RecordArchive::BeginImport()
{
    m_counts = {};
    if (!Writable()) {
        if (m_problem == ArchiveProblem::None) m_problem = ArchiveProblem::CannotOpen;
        return false;
    }
    // A second BeginImport during an open import joins it rather than nesting a transaction.
    if (m_inImport) return true;
    // The write lock is taken now, waiting up to the busy timeout, not at the first row.
    if (!Execute("BEGIN IMMEDIATE")) return false;
    m_inImport = true;
    return true;
}

// A file that cannot be read sets only m_detail from errno; m_problem and any open import are left
// as they were.
StoreOutcome RecordArchive::Store(const MeasureRecord& record, const std::string& source)
{
    std::string bytes;
    if (!ReadRecordFileBytes(record.path, bytes)) {
        m_detail = std::strerror(errno);
        return StoreOutcome::Failed;
    }
    return StoreBytes(record, bytes, source);
}

// Hashes the bytes first and looks the hash up; only a new hash has its name, time, box, place and
// geodesic figures worked out and inserted, all inside the import transaction, which is opened on
// demand.
StoreOutcome RecordArchive::StoreBytes(const MeasureRecord& record, std::string_view bytes, const std::string& source)
{
    if (!m_inImport && !BeginImport()) return StoreOutcome::Failed;
    const char* kInsert =
        "INSERT INTO records (sha256, file_name, name_text, path, source, measured_at, measured_utc, type, area_m2, "
        "area_mu, curve_m, straight_m, geodesic_area_m2, place, point_count, min_lon, min_lat, max_lon, max_lat, "
        "imported_at, file_size, file_bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
        "?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22) ON CONFLICT (sha256) DO NOTHING";
    if (!Prepare(m_insert, kInsert) ||
        !Prepare(m_undelete, "UPDATE records SET deleted_at = NULL, deleted_utc = NULL "
                             "WHERE sha256 = ?1 AND deleted_utc IS NOT NULL"))
        return StoreOutcome::Failed;

    const std::string sha256 = Sha256Hex(bytes);
    // A record archived already costs its hash and one look-up: none of its figures are made.
    if (!Prepare(m_contains, "SELECT 1 FROM records WHERE sha256 = ?1")) return FailImport(sqlite3_errcode(m_db));
    {
        const Reset reset{m_contains};
        BindText(m_contains, 1, sha256);
        const int code = sqlite3_step(m_contains);
        if (code != SQLITE_ROW && code != SQLITE_DONE) return FailImport(code);
        if (code == SQLITE_ROW) return Undelete(sha256);
    }
    const std::string_view name = RecordFileName(record.path);
    int64_t measuredUtc = 0;
    const std::string measuredAt = RecordMeasuredAt(record, &measuredUtc);
    // The box starts inverted so the first point sets all four edges; a record with no points
    // keeps 180, 90, -180, -90, a box whose minimum exceeds its maximum.
    double minLon = 180, minLat = 90, maxLon = -180, maxLat = -90;
    // Clamping keeps the loop inside the points array whatever pointCount says; a negative count
    // stores zero.
    const int count = std::clamp(record.pointCount, 0, MaxPointCount);
    for (int i = 0; i < count; ++i) {
        minLon = std::min(minLon, record.points[i].lon), maxLon = std::max(maxLon, record.points[i].lon);
        minLat = std::min(minLat, record.points[i].lat), maxLat = std::max(maxLat, record.points[i].lat);
    }
    char place[PlaceTextSize];
    // The place is bound only when formatting returns 0; otherwise parameter 14 stays unbound and
    // the column is NULL.
    const bool hasPlace = FormatRecordPlace(record, place, sizeof place) == 0;
    const RecordGeodesicFigures geodesic = RecordGeodesic(record);

    {
        const Reset reset{m_insert};
        BindText(m_insert, 1, sha256);
        BindBlob(m_insert, 2, name);
        BindText(m_insert, 3, NameText(name));
        BindBlob(m_insert, 4, record.path);
        BindBlob(m_insert, 5, source);
        BindText(m_insert, 6, measuredAt);
        sqlite3_bind_int64(m_insert, 7, measuredUtc);
        BindText(m_insert, 8, MeasureTypeName(record.type));
        const double figures[] = {record.area, record.areaMu, record.curveLength, record.straightLength,
                                  geodesic.geodesicArea};
        // Parameters 9 to 13 take area_m2, area_mu, curve_m, straight_m and geodesic_area_m2, in
        // the order of the array.
        for (int i = 0; i < 5; ++i) sqlite3_bind_double(m_insert, 9 + i, figures[i]);
        if (hasPlace) BindText(m_insert, 14, place);
        sqlite3_bind_int(m_insert, 15, count);
        const double box[] = {minLon, minLat, maxLon, maxLat};
        // Parameters 16 to 19 take min_lon, min_lat, max_lon and max_lat, matching the insert's
        // column list.
        for (int i = 0; i < 4; ++i) sqlite3_bind_double(m_insert, 16 + i, box[i]);
        BindText(m_insert, 20, NowText());
        sqlite3_bind_int64(m_insert, 21, int64_t(bytes.size()));
        BindBlob(m_insert, 22, bytes);
        if (const int code = sqlite3_step(m_insert); code != SQLITE_DONE) return FailImport(code);
    }
    // ON CONFLICT DO NOTHING turns a duplicate hash into zero changes rather than an error; that
    // case is handed to Undelete like a hash found by the look-up.
    if (sqlite3_changes(m_db) == 1) {
        ++m_counts.added;
        return StoreOutcome::New;
    }
    return Undelete(sha256);
}

// One row changed means the record had been deleted and now counts as added; no change means it
// was already live and counts as known.
StoreOutcome RecordArchive::Undelete(const std::string& sha256)
{
    // Imported again after it was deleted: it is back.
    const Reset reset{m_undelete};
    BindText(m_undelete, 1, sha256);
    if (const int code = sqlite3_step(m_undelete); code != SQLITE_DONE) return FailImport(code);
    if (sqlite3_changes(m_db) == 1) {
        ++m_counts.added;
        return StoreOutcome::New;
    }
    ++m_counts.known;
    return StoreOutcome::Known;
}

// Any store failure rolls back the whole import, so rows stored earlier in the same batch are lost
// too; the problem and detail from Fail are kept for the caller.
StoreOutcome RecordArchive::FailImport(int code)
{
    Fail(code);
    const ArchiveProblem problem = m_problem;
    const std::string detail = m_detail;
    RollbackImport();
    m_problem = problem, m_detail = detail;
    return StoreOutcome::Failed;
}

// m_inImport is cleared before COMMIT, so a failed commit never leaves the flag set; the commit's
// error is kept across the rollback and the counts are zeroed.
bool RecordArchive::CommitImport()
{
    if (!m_inImport) return true;
    m_inImport = false;
    if (Execute("COMMIT")) return true;
    const ArchiveProblem problem = m_problem;
    const std::string detail = m_detail;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_problem = problem, m_detail = detail;
    m_counts = {};
    return false;
}

void RecordArchive::RollbackImport()
{
    if (!m_inImport) return;
    m_inImport = false;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_counts = {};
}

// Adds a clause only for the filter fields that are set, while the parameter numbers keep their
// meaning, so all five are bound whichever clauses are present; the sort key comes from kSortKeys,
// never from caller text.
bool RecordArchive::QueryIds(const ArchiveFilter& filter, ArchiveColumn column, bool ascending,
                             std::vector<int64_t>& ids)
{
    ids.clear();
    if (!m_db) return false;
    std::string sql = "SELECT id FROM records WHERE deleted_utc IS ";
    sql += filter.deleted ? "NOT NULL" : "NULL";
    if (filter.fromUtc != INT64_MIN) sql += " AND measured_utc >= ?1";
    if (filter.toUtc != INT64_MAX) sql += " AND measured_utc < ?2";
    if (filter.type >= 0) sql += " AND type = ?3";
    if (!filter.customer.empty()) sql += " AND customer = ?4";
    if (!filter.text.empty())
        sql += " AND (name_text LIKE ?5 ESCAPE '\\' OR place LIKE ?5 ESCAPE '\\' OR customer LIKE ?5 ESCAPE '\\'"
               " OR field_name LIKE ?5 ESCAPE '\\' OR note LIKE ?5 ESCAPE '\\')";
    // A column past the end is clamped to the last key, name_text; ties are broken by measured_utc
    // and then id, so equal keys keep one fixed order.
    const size_t key = std::min(size_t(column), size_t(ArchiveColumn::Count) - 1);
    sql += std::string(" ORDER BY ") + kSortKeys[key] + (ascending ? " ASC" : " DESC") + ", measured_utc, id";

    sqlite3_stmt* statement = nullptr;
    if (const int code = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr); code != SQLITE_OK)
        return Fail(code);
    sqlite3_bind_int64(statement, 1, filter.fromUtc);
    sqlite3_bind_int64(statement, 2, filter.toUtc);
    BindText(statement, 3, MeasureTypeName(filter.type));
    BindText(statement, 4, filter.customer);
    // LIKE wildcards and the escape character in the user's text are escaped and the text is
    // wrapped in %, so "5%_a" becomes "%5\%\_a%", which matches those characters literally
    // anywhere in the five text columns.
    std::string pattern = "%";
    for (const char c : filter.text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    BindText(statement, 5, pattern);
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return code == SQLITE_DONE || Fail(code);
}

// Ids with no row are skipped, so rows can be shorter than count; the rows that are found keep the
// order of ids.
bool RecordArchive::ReadRows(const int64_t* ids, size_t count, std::vector<ArchiveRow>& rows)
{
    rows.clear();
    if (!m_db) return false;
    static const std::string sql = std::string("SELECT ") + kRowColumns + " FROM records WHERE id = ?1";
    if (!Prepare(m_readRow, sql.c_str())) return false;
    for (size_t i = 0; i < count; ++i) {
        const Reset reset{m_readRow};
        sqlite3_bind_int64(m_readRow, 1, ids[i]);
        const int code = sqlite3_step(m_readRow);
        if (code == SQLITE_DONE) continue;
        if (code != SQLITE_ROW) return Fail(code);
        ArchiveRow& row = rows.emplace_back();
        sqlite3_stmt* s = m_readRow;
        row.id = sqlite3_column_int64(s, 0);
        row.sha256 = ColumnText(s, 1);
        row.fileName = ColumnText(s, 2);
        row.nameText = ColumnText(s, 3);
        row.measuredAt = ColumnText(s, 4);
        row.measuredUtc = sqlite3_column_int64(s, 5);
        row.type = TypeOfName(ColumnText(s, 6));
        row.areaM2 = sqlite3_column_double(s, 7);
        row.areaMu = sqlite3_column_double(s, 8);
        row.curveM = sqlite3_column_double(s, 9);
        row.straightM = sqlite3_column_double(s, 10);
        row.geodesicAreaM2 = sqlite3_column_double(s, 11);
        row.place = ColumnText(s, 12);
        row.pointCount = sqlite3_column_int(s, 13);
        row.customer = ColumnText(s, 14);
        row.fieldName = ColumnText(s, 15);
        row.note = ColumnText(s, 16);
        // A NULL price gives hasPrice false, and pricePerMu then reads as 0.0.
        row.hasPrice = sqlite3_column_type(s, 17) != SQLITE_NULL;
        row.pricePerMu = sqlite3_column_double(s, 17);
        row.importedAt = ColumnText(s, 18);
        row.deletedAt = ColumnText(s, 19);
        row.path = ColumnText(s, 20);
        row.source = ColumnText(s, 21);
    }
    return true;
}

bool RecordArchive::ReadRow(int64_t id, ArchiveRow& row)
{
    std::vector<ArchiveRow> rows;
    if (!ReadRows(&id, 1, rows) || rows.empty()) return false;
    row = std::move(rows.front());
    return true;
}

// An SQLite error is recorded through Fail but reported as false, the same as a hash that is
// absent.
bool RecordArchive::Contains(const std::string& sha256)
{
    if (!m_db || !Prepare(m_contains, "SELECT 1 FROM records WHERE sha256 = ?1")) return false;
    const Reset reset{m_contains};
    BindText(m_contains, 1, sha256);
    const int code = sqlite3_step(m_contains);
    if (code != SQLITE_ROW && code != SQLITE_DONE) Fail(code);
    return code == SQLITE_ROW;
}

// Counts only records not marked deleted; -1 when the archive is closed or the query fails.
int64_t RecordArchive::RecordCount()
{
    if (!m_db) return -1;
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM records WHERE deleted_utc IS NULL", -1, &statement,
                                  nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(statement);
    const int64_t count = code == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    if (count < 0) Fail(code);
    return count;
}

// Loads from the stored bytes, not the file on disk: the bytes must still hash to the stored
// SHA-256, and the path must hold no NUL, since only its text up to the first NUL would reach the
// loader through c_str.
bool RecordArchive::LoadRecord(int64_t id, MeasureRecord& record, std::string& reason, std::string* bytesOut)
{
    reason.clear();
    if (!m_db) {
        reason = "the archive is not open";
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(m_db, "SELECT path, sha256, file_bytes FROM records WHERE id = ?1", -1,
                                  &statement, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_bind_int64(statement, 1, id);
        code = sqlite3_step(statement);
    }
    if (code != SQLITE_ROW) {
        if (code != SQLITE_DONE) Fail(code);
        reason = code == SQLITE_DONE ? "no longer in the archive" : m_detail;
        sqlite3_finalize(statement);
        return false;
    }
    const std::string path = ColumnText(statement, 0);
    const std::string sha256 = ColumnText(statement, 1);
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 2));
    // An empty blob gives a null pointer; "" keeps the view valid with a size of zero.
    const std::string_view content(bytes ? bytes : "", size_t(sqlite3_column_bytes(statement, 2)));
    bool loaded = false;
    if (Sha256Hex(content) != sha256) {
        reason = "damaged: its bytes no longer match its SHA-256";
    } else if (path.find('\0') != std::string::npos) {
        reason = "damaged: its path holds a NUL byte";
    } else if (LoadFailure why{}; LoadRecordBytes(path.c_str(), content.data(), content.size(), record, &why) != 0) {
        reason = why == LoadFailure::PathTooLong     ? "path too long"
                 : why == LoadFailure::NotRecordName ? "not a record file name"
                                                     : "no point line";
    } else {
        loaded = true;
        // The bytes are copied out before finalize, after which the blob pointer is no longer
        // valid.
        if (bytesOut) bytesOut->assign(content);
    }
    sqlite3_finalize(statement);
    return loaded;
}

// An empty value leaves parameter 1 unbound, which stores NULL and clears the field; a price must
// parse in full as a finite number of at least zero, so "12.5" is stored while "12.5x", "-1" and
// "inf" are rejected with only m_detail set.
bool RecordArchive::SetUserField(int64_t id, UserField field, const std::string& value)
{
    if (!Writable()) return false;
    const std::string sql = std::string("UPDATE records SET ") + UserFieldColumn(field) + " = ?1 WHERE id = ?2";
    sqlite3_stmt* statement = nullptr;
    if (const int code = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr); code != SQLITE_OK)
        return Fail(code);
    if (field == UserField::PricePerMu) {
        char* end = nullptr;
        const double price = std::strtod(value.c_str(), &end);
        if (!value.empty()) {
            if (end == value.c_str() || *end != '\0' || !std::isfinite(price) || price < 0) {
                sqlite3_finalize(statement);
                m_detail = "not a price";
                return false;
            }
            sqlite3_bind_double(statement, 1, price);
        }
    } else if (!value.empty()) {
        BindText(statement, 1, value);
    }
    sqlite3_bind_int64(statement, 2, id);
    const int code = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return code == SQLITE_DONE || Fail(code);
}

// Marks or unmarks every id in one transaction, all rolled back on any failure; it refuses during
// an import, whose transaction is already open, and ids with no row change nothing.
bool RecordArchive::MarkDeleted(const std::vector<int64_t>& ids, bool deleted)
{
    if (!Writable() || m_inImport) return false;
    sqlite3_stmt* statement = nullptr;
    const char* sql = deleted ? "UPDATE records SET deleted_at = ?2, deleted_utc = ?3 WHERE id = ?1"
                              : "UPDATE records SET deleted_at = NULL, deleted_utc = NULL WHERE id = ?1";
    if (!Execute("BEGIN IMMEDIATE")) return false;
    int code = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    const std::string now = NowText();
    for (size_t i = 0; code == SQLITE_OK && i < ids.size(); ++i) {
        // Reset before each rebind; the bindings for ?2 and ?3 are set again on every row when
        // deleting.
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, ids[i]);
        if (deleted) {
            BindText(statement, 2, now);
            sqlite3_bind_int64(statement, 3, int64_t(std::time(nullptr)));
        }
        code = sqlite3_step(statement);
        if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (code == SQLITE_OK && Execute("COMMIT")) return true;
    if (code != SQLITE_OK) Fail(code);
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Removes rows whose deleted_utc is older than ArchiveKeepDeletedDays days before nowUtc; with 30
// days the cutoff is nowUtc minus 2,592,000 seconds, and live rows, whose deleted_utc is NULL,
// never match.
bool RecordArchive::PurgeExpired(int64_t nowUtc)
{
    if (!Writable() || m_inImport) return false;
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(m_db, "DELETE FROM records WHERE deleted_utc < ?1", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_bind_int64(statement, 1, nowUtc - int64_t(ArchiveKeepDeletedDays) * 86400);
        code = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE || Fail(code);
}

// During an import the marks join its transaction and commit or roll back with it; otherwise they
// get a transaction of their own. INSERT OR IGNORE keeps the first published_at for each server
// and hash.
bool RecordArchive::MarkPublished(const std::vector<std::string>& sha256s, const std::string& server)
{
    if (!Writable()) return false;
    if (sha256s.empty()) return true;
    const bool ownTransaction = !m_inImport;
    if (ownTransaction && !Execute("BEGIN IMMEDIATE")) return false;
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(
        m_db, "INSERT OR IGNORE INTO published (sha256, server, published_at) VALUES (?1, ?2, ?3)", -1, &statement,
        nullptr);
    const std::string now = NowText();
    for (size_t i = 0; code == SQLITE_OK && i < sha256s.size(); ++i) {
        sqlite3_reset(statement);
        BindText(statement, 1, sha256s[i]);
        BindText(statement, 2, server);
        BindText(statement, 3, now);
        code = sqlite3_step(statement);
        if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (code != SQLITE_OK) Fail(code);
    // Inside an import, a failure is only reported; ending the transaction is left to the import's
    // own commit or rollback.
    if (!ownTransaction) return code == SQLITE_OK;
    if (code == SQLITE_OK && Execute("COMMIT")) return true;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Fills the set with every hash recorded for server, including hashes of records that have since
// been purged, since the published table is keyed by hash.
bool RecordArchive::PublishedTo(const std::string& server, std::unordered_set<std::string>& sha256s)
{
    sha256s.clear();
    if (!m_db) return false;
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(m_db, "SELECT sha256 FROM published WHERE server = ?1", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        BindText(statement, 1, server);
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) sha256s.insert(ColumnText(statement, 0));
    }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE || Fail(code);
}
