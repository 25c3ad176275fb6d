// Publishing to a real PostgreSQL + PostGIS server, started for these tests: exactly once, under
// concurrency and a server that goes away, and every way a server can be the wrong one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <thread>
#include <vector>

#include "import/loader.h"
#include "import/record_geodesy.h"
#include "publish/pg_session.h"
#include "archive/record_archive.h"
#include "publish/server_publisher.h"
#include "tests/support/pgtestserver.h"
#include "tests/support/testsupport.h"

namespace {

// Null until the environment below has started a server, and again after it stops; each Publishing
// test checks it in SetUp and skips when it is null.
PgTestServer* server = nullptr;

// One server for the whole test program: gtest runs SetUp before the first test and TearDown after
// the last, so all tests share it and each works in a database of its own.
class ServerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        std::string why;
        // When PostgreSQL is not installed, server stays null; the reason is asked for again in
        // each test's SetUp so that every skip message carries it.
        if (!PgTestServer::Installed(&why)) return;  // each test skips, saying why
        m_server = std::make_unique<PgTestServer>();
        // ASSERT returns from SetUp on failure, so the global pointer is set only for a server
        // that started.
        ASSERT_TRUE(m_server->Start()) << m_server->Error();
        server = m_server.get();
    }
    void TearDown() override
    {
        // The global is cleared before the server it points to is destroyed, so nothing can reach
        // a stopped server through it.
        server = nullptr;
        m_server.reset();
    }

private:
    std::unique_ptr<PgTestServer> m_server;
};

// gtest takes ownership of the environment; the variable only makes the registration run during
// static initialisation, before main runs the tests.
const auto* const environment = testing::AddGlobalTestEnvironment(new ServerEnvironment);

// One value of a query on database as the superuser, or "<error …>".
std::string Query(const std::string& database, const std::string& sql)
{
    // A fresh connection for every call, so a query works right after a database is created or the
    // server is restarted.
    PgSession session;
    if (!session.Connect({server->ConnInfo(database)})) return "<error " + session.Detail() + ">";
    PgRows rows;
    if (!session.Exec(sql.c_str(), {}, &rows)) return "<error " + session.Detail() + ">";
    // No rows, or a statement that returns none such as CREATE DATABASE, gives "", which is what
    // the tests compare a successful command to.
    if (rows.rows.empty() || rows.rows[0].empty()) return "";
    return rows.null[0][0] ? "<null>" : rows.rows[0][0];
}

class Publishing : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed is called only for its reason text.
        if (server == nullptr) {
            std::string why;
            PgTestServer::Installed(&why);
            GTEST_SKIP() << "PostgreSQL cannot run here: " << why;
        }
        // The process id with a counter makes names unique within this run and between test
        // programs sharing a server, e.g. "t4711_1", then "t4711_2"; 48 bytes holds both numbers.
        static int next = 0;
        char name[48];
        std::snprintf(name, sizeof name, "t%d_%d", int(::getpid()), ++next);
        database_ = name;
        ASSERT_EQ(Query("postgres", "CREATE DATABASE " + database_), "");
    }

    // Both follow database_, so a test that reassigns database_ redirects Conn and Count with it.
    std::string Conn() const { return server->ConnInfo(database_); }
    std::string Count() const { return Query(database_, "SELECT count(*) FROM measurements"); }

    // Writes fields [from, to) into folder (made when missing); returns the folder.
    std::string WriteFields(const std::string& folder, int from, int to)
    {
        // create_directories does nothing when the folder exists; the range is half-open, so (0,
        // 200) writes fields 0 to 199.
        std::filesystem::create_directories(scratch_.File(folder));
        for (int n = from; n < to; ++n) scratch_.Write(folder + "/" + SmallFieldName(n), SmallFieldText(n));
        return scratch_.File(folder);
    }

    // Loads every record file of folder, in name order.
    std::vector<std::unique_ptr<MeasureRecord>> Load(const std::string& folder)
    {
        std::vector<std::unique_ptr<MeasureRecord>> records;
        // FolderEntries is sorted, so records come in name order; a file whose load does not
        // return 0 is left out without a failure.
        for (const std::string& name : FolderEntries(folder)) {
            auto record = std::make_unique<MeasureRecord>();
            if (LoadRecordFile((folder + "/" + name).c_str(), *record) == 0) records.push_back(std::move(record));
        }
        return records;
    }

    static std::vector<PublishEntry> Entries(const std::vector<std::unique_ptr<MeasureRecord>>& records)
    {
        // Sized first and filled in place; a failed entry is a non-fatal expectation, so it stays
        // default-made and the test goes on.
        std::vector<PublishEntry> entries(records.size());
        std::string reason;
        for (size_t i = 0; i < records.size(); ++i) EXPECT_TRUE(MakePublishEntry(*records[i], entries[i], reason)) << reason;
        return entries;
    }

    struct Run {
        int status;
        std::string out, err;
    };
    Run Convert(const std::string& args, const std::string& tag = "run")
    {
        // The tag names the output files, so concurrent runs with different tags do not overwrite
        // each other's captures.
        const std::string out = scratch_.File(tag + ".out"), err = scratch_.File(tag + ".err");
        // args go through the shell, so a connection string with spaces must be passed through
        // Quoted.
        const int status = std::system((std::string(VARNEL_CONVERT) + " " + args + " >" + out + " 2>" + err).c_str());
        // -1 when the converter did not exit normally, for instance when a signal ended it;
        // otherwise its exit code.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out), ReadWholeFile(err)};
    }

    const ScratchFolder scratch_{"varnel-publish"};
    std::string database_;
};

std::string Quoted(const std::string& text)
{
    // Single quotes make the shell pass a connection string with spaces as one argument.
    return "'" + text + "'";
}

TEST_F(Publishing, TwoHundredRecordsOnceAndNothingTwice)
{
    const std::string folder = WriteFields("fields", 0, 200);
    Run run = Convert("--publish " + Quoted(Conn()) + " " + folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "published 200 records to varnel@127.0.0.1, 0 already on the server\n");
    EXPECT_EQ(Count(), "200");

    // The same 200 files again: all are reported as already there and the count stays 200, so a
    // rerun adds no rows.
    run = Convert("--publish " + Quoted(Conn()) + " " + folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "published 0 records to varnel@127.0.0.1, 200 already on the server\n");
    EXPECT_EQ(Count(), "200");

    // What a land office's GIS reads: the file's own bytes and hash, an area as a polygon in
    // WGS-84, its track with the points' times, who published it.
    const std::string file = folder + "/" + SmallFieldName(7);
    const std::string bytes = ReadWholeFile(file);
    // Rows are picked by the hash of the file's bytes, the same key the second run used to
    // recognise them.
    const std::string row = "FROM measurements WHERE sha256 = '" + Sha256Hex(bytes) + "'";
    EXPECT_EQ(Query(database_, "SELECT file_name " + row), SmallFieldName(7));
    EXPECT_EQ(Query(database_, "SELECT encode(sha256(file_bytes), 'hex') " + row), Sha256Hex(bytes));
    // Twelve points give a ring of 13, the first repeated at the end to close it.
    EXPECT_EQ(Query(database_, "SELECT GeometryType(geom) || ' ' || ST_SRID(geom) || ' ' || ST_NPoints(geom) " + row),
              "POLYGON 4326 13");
    EXPECT_EQ(Query(database_, "SELECT GeometryType(track) || ' ' || ST_NPoints(track) " + row), "LINESTRINGM 12");
    EXPECT_EQ(Query(database_, "SELECT ST_M(ST_PointN(track, 2)) - ST_M(ST_PointN(track, 1)) " + row), "1");
    // The name says 10:20:30; field 7 starts at 10:27:00.
    EXPECT_EQ(Query(database_, "SELECT ST_M(ST_StartPoint(track)) - extract(epoch FROM measured_at) " + row), "390");
    // A single distinct host and the user varnel on every row.
    EXPECT_EQ(Query(database_, "SELECT count(DISTINCT host) || ' ' || min(db_user) FROM measurements"), "1 varnel");
}

// The archive remembers what went to which database: records published while archived are not
// sent again from the archive, and another database gets them all, from the stored bytes alone.
TEST_F(Publishing, FromTheArchiveOnlyWhatThisServerLacks)
{
    const std::string folder = WriteFields("archived", 0, 30);
    const std::string db = scratch_.File("records.sqlite");
    Run run = Convert("--publish " + Quoted(Conn()) + " --archive " + db + " " + folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "published 30 records to varnel@127.0.0.1, 0 already on the server\n");
    // The archive keys its marks by user@host:port/database, so a second database on the same
    // server is another identity.
    const std::string identity = "varnel@127.0.0.1:" + std::to_string(server->Port()) + "/" + database_;
    {
        RecordArchive archive;
        ASSERT_TRUE(archive.Open(db));
        std::unordered_set<std::string> marked;
        ASSERT_TRUE(archive.PublishedTo(identity, marked));
        EXPECT_EQ(marked.size(), 30u);
        // Marks are the SHA-256 of the file's bytes.
        EXPECT_TRUE(marked.contains(Sha256Hex(SmallFieldText(3))));
    }
    std::filesystem::remove_all(folder);  // from here on only the archive holds the records

    // With the folder gone, this run has only the archive to read from; all 30 are reported as
    // known and none is added.
    run = Convert("--publish " + Quoted(Conn()) + " --from-archive " + db);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "published 0 records to varnel@127.0.0.1, 30 already on the server\n");
    EXPECT_EQ(Count(), "30");

    const std::string first = database_;
    ASSERT_EQ(Query("postgres", "CREATE DATABASE " + first + "_b"), "");
    // Switching database_ points Conn and Count at the new database, and its identity is the old
    // one plus "_b".
    database_ = first + "_b";
    // --match limits the run to the archived record of that name.
    run = Convert("--publish " + Quoted(Conn()) + " --from-archive " + db + " --match " + Quoted(SmallFieldName(4)));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "published 1 records to varnel@127.0.0.1, 0 already on the server\n");
    run = Convert("--publish " + Quoted(Conn()) + " --from-archive " + db);
    ASSERT_EQ(run.status, 0) << run.err;
    // The remaining 29 are sent and the one sent by --match is counted as known, so nothing goes
    // twice.
    EXPECT_EQ(run.out, "published 29 records to varnel@127.0.0.1, 1 already on the server\n");
    EXPECT_EQ(Count(), "30");
    // Each row's stored hash equals the hash of its bytes, so the archive handed over the files'
    // bytes unchanged.
    EXPECT_EQ(Query(database_, "SELECT count(*) FROM measurements WHERE encode(sha256(file_bytes), 'hex') = sha256"), "30");
    RecordArchive archive;
    ASSERT_TRUE(archive.Open(db));
    std::unordered_set<std::string> marked;
    ASSERT_TRUE(archive.PublishedTo(identity + "_b", marked));
    EXPECT_EQ(marked.size(), 30u);
}

TEST_F(Publishing, FourConvertersWithOverlappingSetsAtOnce)
{
    // Publisher k sends fields [50k, 50k + 150): 300 fields in all, most of them sent by two or three.
    std::vector<std::string> folders;
    // Ranges 0–149, 50–199, 100–249 and 150–299: 600 sends over 300 distinct fields.
    for (int k = 0; k < 4; ++k)
        folders.push_back(WriteFields("set" + std::to_string(k), 50 * k, 50 * k + 150));
    std::vector<Run> runs(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            runs[size_t(k)] = Convert("--publish " + Quoted(Conn()) + " " + folders[size_t(k)], "set" + std::to_string(k));
        });
    for (auto& t : threads) t.join();
    int sent = 0, known = 0;
    for (const Run& run : runs) {
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        int s = -1, k = -1;
        // sscanf returns 2 only when both counts were read.
        ASSERT_EQ(std::sscanf(run.out.c_str(), "published %d records to varnel@127.0.0.1, %d already", &s, &k), 2)
            << run.out;
        sent += s, known += k;
    }
    EXPECT_EQ(sent, 300);
    // Of the 600 sends, each field is new exactly once and known the other times: 300 sent and 300
    // known.
    EXPECT_EQ(known, 300);
    EXPECT_EQ(Count(), "300");
    EXPECT_EQ(Query(database_, "SELECT count(DISTINCT sha256) FROM measurements"), "300");
    // The schema table holds a single row even with four converters setting it up at once.
    EXPECT_EQ(Query(database_, "SELECT count(*) FROM varnel_schema"), "1");
}

TEST_F(Publishing, ServerGoneMidBatchLeavesWholeBatchesAndTheRerunCompletes)
{
    const auto records = Load(WriteFields("fields", 0, 200));
    const auto entries = Entries(records);
    // Batches of 50 split 200 entries into four transactions.
    PublishSettings settings{.conninfo = Conn(), .timeoutMs = 10000, .batchSize = 50};
    {
        ServerPublisher publisher;
        ASSERT_TRUE(publisher.Open(settings)) << publisher.Detail();
        std::vector<PublishOutcome> outcomes;
        // Twenty records into the second batch, the server goes away without a goodbye.
        const bool done = publisher.Publish(entries, outcomes, [](int sent) {
            // The callback gets the running count; 70 is twenty records into the second batch, 51
            // to 100.
            if (sent == 70) {
                // An ASSERT here returns only from the lambda, not from the test.
                ASSERT_TRUE(server->Stop(true)) << server->Error();
            }
        });
        EXPECT_FALSE(done);
        EXPECT_EQ(publisher.Problem(), PublishProblem::Lost) << publisher.Detail();
        // Only the first batch was committed; the second is lost whole, so its 20 already sent
        // count as Unsent with the other 150 − 20.
        EXPECT_EQ(publisher.Counts().sent, 50);
        EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), PublishOutcome::New), 50);
        EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), PublishOutcome::Unsent), 150);
    }
    // The server comes back with its data, so the committed first batch is still there.
    ASSERT_TRUE(server->Restart()) << server->Error();
    EXPECT_EQ(Count(), "50");

    ServerPublisher publisher;
    ASSERT_TRUE(publisher.Open(settings)) << publisher.Detail();
    std::vector<PublishOutcome> outcomes;
    ASSERT_TRUE(publisher.Publish(entries, outcomes)) << publisher.Detail();
    EXPECT_EQ(publisher.Counts().sent, 150);
    // The rerun recognises the first 50 and sends the other 150.
    EXPECT_EQ(publisher.Counts().known, 50);
    EXPECT_EQ(Count(), "200");
}

TEST_F(Publishing, CancelLeavesNothingOfTheBatch)
{
    const auto records = Load(WriteFields("fields", 0, 40));
    std::atomic<bool> cancel = false;
    ServerPublisher publisher;
    // With batchSize 100 the 40 records are one batch, so cancelling partway means no commit at
    // all.
    ASSERT_TRUE(publisher.Open({.conninfo = Conn(), .batchSize = 100, .cancel = &cancel})) << publisher.Detail();
    std::vector<PublishOutcome> outcomes;
    // cancel turns true when the 25th record has been sent.
    EXPECT_FALSE(publisher.Publish(Entries(records), outcomes, [&](int sent) { cancel = sent == 25; }));
    EXPECT_EQ(publisher.Problem(), PublishProblem::Cancelled);
    EXPECT_EQ(Count(), "0");
}

TEST_F(Publishing, NamesAreStoredAsTextWhateverTheyHold)
{
    // A name holding SQL must arrive as the file's name and leave the table in place.
    const std::string hostile = "x'); DROP TABLE measurements; --.nmea";
    std::filesystem::create_directories(scratch_.File("names"));
    scratch_.Write("names/" + hostile, SmallFieldText(1));
    scratch_.Write("names/\xB5\xD8\xBF\xE9 1.nmea", SmallFieldText(2));  // 地块 in GBK, as the instrument names
    const Run run = Convert("--publish " + Quoted(Conn()) + " " + scratch_.File("names"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(), "2");
    // The GBK name is stored as its UTF-8 form, and the name with SQL is stored verbatim.
    EXPECT_EQ(Query(database_, "SELECT string_agg(file_name, '|' ORDER BY file_name) FROM measurements"),
              hostile + "|\xE5\x9C\xB0\xE5\x9D\x97 1.nmea");
}

TEST_F(Publishing, EveryRecordHasAShapeTheServerTakes)
{
    // Point i has second i, latitude digit i % 2 and longitude digit i / 2: for i = 0 to 3, the
    // corners 22.500/113.900, 22.501/113.900, 22.500/113.901, 22.501/113.901.
    const char dated[] = "2026-04-11,10:20:0%d,22.50%d0000,113.90%d0000\r\n";
    const auto points = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, dated, i, i % 2, i / 2);
            text += line;
        }
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        // Four dated counts and one file of numbered points without times, each with the shapes
        // the server must hold for it.
        const char* shape;  // geom's type, then track's or <null>
    } cases[] = {
        {"one.nmea", points(1), "POINT <null>"},
        {"two.nmea", points(2), "LINESTRING LINESTRINGM"},
        {"three.nmea", points(3), "POLYGON LINESTRINGM"},
        {"walk DISTANCE.nmea", points(4), "LINESTRING LINESTRINGM"},
        {"numbered.nmea", "00000000000001,22.5431234,113.912345\r\n00000000000002,22.5441234,113.912345\r\n"
                          "00000000000003,22.5441234,113.913345\r\n", "POLYGON <null>"},
    };
    std::filesystem::create_directories(scratch_.File("shapes"));
    for (const auto& c : cases) scratch_.Write(std::string("shapes/") + c.name, c.text);
    const Run run = Convert("--publish " + Quoted(Conn()) + " " + scratch_.File("shapes"));
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& c : cases)
        EXPECT_EQ(Query(database_, "SELECT GeometryType(geom) || ' ' || coalesce(GeometryType(track), '<null>') "
                                   "FROM measurements WHERE file_name = '" + std::string(c.name) + "'"),
                  c.shape)
            << c.name;
}

TEST_F(Publishing, ServerAreaAgreesWithTheRecordsGeodesicArea)
{
    const auto records = Load(VARNEL_SAMPLES);
    // The samples folder must yield at least four loadable records.
    ASSERT_GE(records.size(), 4u);
    const auto entries = Entries(records);
    ServerPublisher publisher;
    ASSERT_TRUE(publisher.Open({.conninfo = Conn()})) << publisher.Detail();
    std::vector<PublishOutcome> outcomes;
    ASSERT_TRUE(publisher.Publish(entries, outcomes)) << publisher.Detail();
    for (size_t i = 0; i < records.size(); ++i) {
        // A line's area is that of the ring closed back to its start, as the record's own.
        const std::string onServer = Query(database_,
            "SELECT ST_Area((CASE WHEN GeometryType(geom) = 'POLYGON' THEN geom "
            "ELSE ST_MakePolygon(ST_AddPoint(geom, ST_StartPoint(geom))) END)::geography) "
            "FROM measurements WHERE sha256 = '" + entries[i].sha256 + "'");
        // PostGIS and GeographicLib agree to about 1e-9 of the area; one part in a million is the bound.
        const double expected = RecordGeodesic(*records[i]).geodesicArea;
        // A tolerance relative to the area: 1e-6 × 10 000 m² allows 0.01 m².
        EXPECT_NEAR(std::atof(onServer.c_str()), expected, 1e-6 * expected) << records[i]->path << ": " << onServer;
    }
}

TEST_F(Publishing, WrongServersAreRefusedWithTheirReason)
{
    // A database without PostGIS, for a clerk who may not create it; one whose tables a newer
    // version made; one whose measurements table is someone else's.
    Query(database_, "CREATE ROLE clerk LOGIN PASSWORD 'clerk'");
    // The results of these setup queries are not checked.
    const std::string newer = database_ + "_newer", foreign = database_ + "_foreign";
    Query("postgres", "CREATE DATABASE " + newer);
    Query(newer, "CREATE TABLE varnel_schema (version integer PRIMARY KEY); INSERT INTO varnel_schema VALUES (99)");
    Query("postgres", "CREATE DATABASE " + foreign);
    Query(foreign, "CREATE TABLE measurements (id integer)");

    // One fake answers like a web server and one never answers, for the NotPostgres and Timeout
    // cases.
    const FakePgPort web(FakePgPort::Answer::Web), silent(FakePgPort::Answer::Nothing);
    const struct {
        std::string conn;
        PublishProblem problem;
        const char* words;  // in the detail
    } cases[] = {
        {server->ConnInfo(database_, "varnel", "wrong"), PublishProblem::BadPassword, "password"},
        {server->ConnInfo(database_, "varnel", ""), PublishProblem::NeedsPassword, "password"},
        {server->ConnInfo(database_, "clerk", "clerk"), PublishProblem::NoPostGis, "(postgis)"},
        {server->ConnInfo(newer), PublishProblem::NewerSchema, "version 99"},
        {server->ConnInfo(foreign), PublishProblem::ForeignTables, "measurements"},
        {server->ConnInfo("nosuchdb"), PublishProblem::Refused, "nosuchdb"},
        {"port=" + std::to_string(server->Port()) + " host=127.0.0.1 sslmode=disable dbname=" + database_ + " user=varnel password=x' y",
         PublishProblem::BadConnectionString, ""},
        {web.ConnInfo(), PublishProblem::NotPostgres, ""},
        {silent.ConnInfo(), PublishProblem::Timeout, "2 s"},
    };
    ::setenv("PGPASSFILE", "/nonexistent", 1);
    // Every Open must fail, and fail within 5 s, even the silent port, whose detail names a 2 s
    // wait.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conn);
        ServerPublisher publisher;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(publisher.Open({.conninfo = c.conn, .timeoutMs = 5000}));
        EXPECT_EQ(int(publisher.Problem()), int(c.problem)) << publisher.Detail();
        // The cases with an empty words string pass this check whatever the detail says.
        EXPECT_NE(publisher.Detail().find(c.words), std::string::npos) << publisher.Detail();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // Refused means untouched: no table made beside the newer schema or the foreign table.
    EXPECT_EQ(Query(newer, "SELECT to_regclass('measurements') IS NULL"), "t");
    // Nothing was created in the database with someone else's measurements table.
    EXPECT_EQ(Query(foreign, "SELECT to_regclass('varnel_schema') IS NULL"), "t");
    // No PostGIS was installed into the refused database.
    EXPECT_EQ(Query(newer, "SELECT count(*) FROM pg_extension WHERE extname = 'postgis'"), "0");
}

TEST_F(Publishing, ConverterSaysWhatWentWrongAndExitsOne)
{
    scratch_.Write("one/" + SmallFieldName(1), SmallFieldText(1));
    const std::string folder = scratch_.File("one");
    // stdin is empty, so only the refusal decides the run.
    Run run = Convert("--publish " + Quoted(server->ConnInfo(database_, "varnel", "wrong")) + " " + folder + " </dev/null");
    // A refused server gives exit status 1, with nothing on standard output.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("varnel-convert: --publish: the user name or password was refused: "), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("wrong"), std::string::npos) << "the password is never echoed";

    run = Convert("--publish 'host=127.0.0.1 port' " + folder);
    // Exit status 2 for a malformed connection string and for --json combined with --publish.
    EXPECT_EQ(run.status, 2) << run.err;
    run = Convert("--publish " + Quoted(Conn()) + " --json " + folder);
    EXPECT_EQ(run.status, 2) << run.err;
}

}  // namespace
