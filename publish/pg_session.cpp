/*
 * Drives one libpq connection without blocking. Connect parses the string for its timeout, starts
 * the connection and steps PQconnectPoll, while WaitSocket polls the socket in 100 ms slices
 * against a deadline and the caller's cancel flag. Exec, ExecPrepared and Prepare send through
 * libpq's PQsend calls, and Finish flushes the statement, then reads every result, keeping the
 * rows and the first error. A timeout, a cancel or a broken link closes the connection, while a
 * refused statement leaves it open.
 */
#include "publish/pg_session.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// libpq's messages end in a line break and may run over several lines; a message wants one.
std::string OneLine(const char* text)
{
    std::string line;
    // Runs of spaces, tabs and line breaks become one space, and leading ones are dropped; the
    // loop below removes a trailing one.
    for (const char* s = text ? text : ""; *s; ++s) {
        if (*s == '\n' || *s == '\r' || *s == '\t' || *s == ' ') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += *s;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

bool Mentions(const std::string& text, const char* words)
{
    return text.find(words) != std::string::npos;
}

// libpq answers NULL for a connection it has not made.
std::string Text(const char* value)
{
    return value ? value : "";
}

}  // namespace

PgSession::~PgSession()
{
    Close();
}

void PgSession::Close()
{
    if (m_conn) PQfinish(m_conn);
    // m_conn is null afterwards, so a second Close does nothing and IsOpen answers false.
    m_conn = nullptr;
}

bool PgSession::Fail(PgProblem problem, std::string detail)
{
    // Fail always returns false, so callers can return its result directly; it does not close the
    // connection itself.
    m_problem = problem;
    m_detail = std::move(detail);
    return false;
}

std::string PgSession::User() const
{
    return Text(m_conn ? PQuser(m_conn) : nullptr);
}

std::string PgSession::Host() const
{
    return Text(m_conn ? PQhost(m_conn) : nullptr);
}

std::string PgSession::Port() const
{
    return Text(m_conn ? PQport(m_conn) : nullptr);
}

std::string PgSession::Database() const
{
    return Text(m_conn ? PQdb(m_conn) : nullptr);
}

int PgSession::ServerVersion() const
{
    return m_conn ? PQserverVersion(m_conn) : 0;
}

bool PgSession::WaitSocket(Direction direction)
{
    using Clock = std::chrono::steady_clock;
    // The deadline starts at each call, so the timeout bounds each single wait, not a whole
    // statement or connection.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    // A write wait also wakes when the socket becomes readable.
    pollfd fd{PQsocket(m_conn), short(direction == Direction::Read ? POLLIN : POLLIN | POLLOUT), 0};
    if (fd.fd < 0) return Fail(PgProblem::Lost, "the connection has no socket");
    for (;;) {
        if (m_cancel && m_cancel->load()) return Fail(PgProblem::Cancelled, "cancelled");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Fail(PgProblem::Timeout, "no answer from the server within " + std::to_string(m_timeoutMs / 1000) + " s");
        // Short slices, so that a cancel is seen at once.
        const int ready = ::poll(&fd, 1, int(std::min<long long>(left, 100)));
        // Any ready state counts, an error or hangup included, since revents is not inspected.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return Fail(PgProblem::Lost, std::strerror(errno));
    }
}

bool PgSession::Connect(const PgConnectOptions& options)
{
    // Closing first and clearing the last problem lets the same session connect again.
    Close();
    m_problem = PgProblem::None;
    m_detail.clear();
    m_sqlState.clear();
    m_timeoutMs = options.timeoutMs;
    m_cancel = options.cancel;

    char* error = nullptr;
    // On failure libpq sets error to a message that must be freed with PQfreemem, or leaves it
    // null when it ran out of memory.
    PQconninfoOption* parsed = PQconninfoParse(options.conninfo.c_str(), &error);
    if (parsed == nullptr) {
        const std::string detail = error ? OneLine(error) : "out of memory";
        PQfreemem(error);
        return Fail(PgProblem::BadConnectionString, detail);
    }
    // libpq's connect_timeout (2 s at least, as libpq takes it) bounds every wait here.
    for (const PQconninfoOption* o = parsed; o->keyword; ++o)
        if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val && std::atoi(o->val) > 0)
            m_timeoutMs = std::max(2, std::atoi(o->val)) * 1000;
    // For example, connect_timeout=1 gives 2000 ms and 10 gives 10000 ms; a missing, zero or
    // non-numeric value keeps options.timeoutMs.
    PQconninfoFree(parsed);

    // The string is expanded in place of dbname; a password asked for by the caller comes after
    // it, so it overrides one in the string. libpq's connect_timeout does not apply to a
    // connection made without blocking: the timeout here does.
    std::vector<const char*> keys{"dbname", "fallback_application_name", "client_encoding"};
    std::vector<const char*> values{options.conninfo.c_str(), "varnel", "UTF8"};
    if (!options.password.empty()) {
        keys.push_back("password");
        values.push_back(options.password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keys.data(), values.data(), 1);
    // PQconnectStartParams returns null only when it cannot allocate a connection; any other early
    // failure shows up as CONNECTION_BAD below.
    if (m_conn == nullptr) return Fail(PgProblem::CannotConnect, "out of memory");

    // libpq wants polling to start as if PQconnectPoll had answered writing, and a connection that
    // is already bad skips the loop.
    PostgresPollingStatusType state = PQstatus(m_conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (!WaitSocket(state == PGRES_POLLING_READING ? Direction::Read : Direction::Write)) {
            Close();
            return false;
        }
        state = PQconnectPoll(m_conn);
    }
    if (state == PGRES_POLLING_FAILED) {
        const std::string detail = OneLine(PQerrorMessage(m_conn));
        PgProblem problem = PgProblem::CannotConnect;
        // The tests run in this order: a missing password first, then answers that do not follow
        // PostgreSQL's protocol, then a refused password unless the message says something does
        // not exist, then any FATAL message as Refused; everything else stays CannotConnect.
        if (PQconnectionNeedsPassword(m_conn)) {
            problem = PgProblem::NeedsPassword;
        } else if (Mentions(detail, "invalid response to SSL negotiation") ||
                   Mentions(detail, "expected authentication request") ||
                   Mentions(detail, "unexpected message from server") ||
                   Mentions(detail, "received invalid response")) {
            problem = PgProblem::NotPostgres;
        } else if (PQconnectionUsedPassword(m_conn) && !Mentions(detail, "does not exist")) {
            problem = PgProblem::BadPassword;
        } else if (Mentions(detail, "FATAL")) {
            problem = PgProblem::Refused;
        }
        Close();
        return Fail(problem, detail);
    }
    // The server's notices (a shutdown's warning, say) are not the program's output.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    // Non-blocking mode keeps the PQsend calls and PQflush from waiting on the socket, so every
    // wait goes through WaitSocket.
    if (PQsetnonblocking(m_conn, 1) != 0) {
        const std::string detail = OneLine(PQerrorMessage(m_conn));
        Close();
        return Fail(PgProblem::Lost, detail);
    }
    return true;
}

bool PgSession::Exec(const char* sql, const std::vector<PgParam>& params, PgRows* rows)
{
    return Send(sql, false, params, rows);
}

bool PgSession::ExecPrepared(const char* name, const std::vector<PgParam>& params, PgRows* rows)
{
    return Send(name, true, params, rows);
}

bool PgSession::Prepare(const char* name, const char* sql)
{
    if (m_conn == nullptr) return Fail(PgProblem::Lost, "not connected");
    m_sqlState.clear();
    // The server infers the parameters' types from the statement.
    return Finish(PQsendPrepare(m_conn, name, sql, 0, nullptr) == 1, nullptr);
}

bool PgSession::Send(const char* sqlOrName, bool prepared, const std::vector<PgParam>& params, PgRows* rows)
{
    if (m_conn == nullptr) return Fail(PgProblem::Lost, "not connected");
    m_sqlState.clear();
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const PgParam& p : params) {
        values.push_back(p.data);
        // A negative length means text, sent with length 0 and format 0 because libpq ignores the
        // length of text values; any other length sends the bytes in binary format 1.
        lengths.push_back(p.length < 0 ? 0 : p.length);
        formats.push_back(p.length < 0 ? 0 : 1);
    }
    const int n = int(params.size());
    // Without parameters, the simple protocol, which takes several statements at once.
    const int sent = !prepared && n == 0 ? PQsendQuery(m_conn, sqlOrName)
                     : prepared ? PQsendQueryPrepared(m_conn, sqlOrName, n, values.data(), lengths.data(), formats.data(), 0)
                              : PQsendQueryParams(m_conn, sqlOrName, n, nullptr, values.data(), lengths.data(),
                                                  formats.data(), 0);
    return Finish(sent == 1, rows);
}

bool PgSession::Finish(bool sent, PgRows* rows)
{
    const auto lost = [this] {
        // The message is copied before Close, because PQerrorMessage needs the connection.
        const std::string detail = OneLine(PQerrorMessage(m_conn));
        Close();
        return Fail(PgProblem::Lost, detail.empty() ? "the connection was lost" : detail);
    };
    if (!sent) return lost();
    // A statement larger than the socket's buffer goes out as the server reads it.
    for (;;) {
        // PQflush answers 0 when everything is sent, 1 when data is still queued and -1 on
        // failure.
        const int flushed = PQflush(m_conn);
        if (flushed == 0) break;
        if (flushed < 0) return lost();
        if (!WaitSocket(Direction::Write)) {
            Close();
            return false;
        }
        // Reading while waiting to write lets the server's replies drain, so neither side stalls
        // on a full buffer.
        if (PQconsumeInput(m_conn) == 0) return lost();
    }
    // rows is cleared even when the statement returns none, so no stale rows remain.
    if (rows) *rows = PgRows{};
    bool refused = false;
    // Results are read until PQgetResult gives null, which libpq needs before the next statement;
    // a batch of several statements puts the rows of all of them into rows.
    for (;;) {
        while (PQisBusy(m_conn)) {
            if (!WaitSocket(Direction::Read)) {
                Close();
                return false;
            }
            if (PQconsumeInput(m_conn) == 0) return lost();
        }
        PGresult* result = PQgetResult(m_conn);
        if (result == nullptr) break;
        const ExecStatusType status = PQresultStatus(result);
        // Only the first error is kept, but the later results are still drained.
        if (status == PGRES_FATAL_ERROR && !refused) {
            refused = true;
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            m_sqlState = state ? state : "";
            m_detail = OneLine(PQresultErrorMessage(result));
        } else if (status == PGRES_TUPLES_OK && rows) {
            const int count = PQntuples(result), fields = PQnfields(result);
            for (int r = 0; r < count; ++r) {
                // null runs parallel to rows: a true entry marks SQL NULL, whose value libpq gives
                // as an empty string.
                auto& row = rows->rows.emplace_back();
                auto& null = rows->null.emplace_back();
                for (int f = 0; f < fields; ++f) {
                    row.emplace_back(PQgetvalue(result, r, f));
                    null.push_back(PQgetisnull(result, r, f) == 1);
                }
            }
        } else if (status == PGRES_COMMAND_OK && rows) {
            // PQcmdTuples is empty for commands without a count, and atoll reads that as 0; with
            // several statements, the last count wins.
            rows->affected = std::atoll(PQcmdTuples(result));
        }
        PQclear(result);
    }
    // An administrator's shutdown or a broken link is a lost connection, not a refused statement.
    if (PQstatus(m_conn) == CONNECTION_BAD || m_sqlState.starts_with("57P") || m_sqlState.starts_with("08")) {
        std::string detail = m_detail.empty() ? OneLine(PQerrorMessage(m_conn)) : m_detail;
        Close();
        return Fail(PgProblem::Lost, detail.empty() ? "the connection was lost" : detail);
    }
    // The connection stays open, and m_detail and m_sqlState already hold the server's error.
    if (refused) {
        m_problem = PgProblem::Statement;
        return false;
    }
    return true;
}
