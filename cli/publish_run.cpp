/*
 * Sends loaded records to the database server through one ServerPublisher that the PublishRun
 * owns, so one connection can serve every run of the table. Open connects, asking once on the
 * terminal for a password when the server wants one. Send turns records into entries. SendEntries
 * first drops the entries the archive already marks as published to this server's identity. Both
 * then go through Publish, which marks in the archive each entry whose outcome is not Unsent.
 * m_markedBefore adds up the dropped entries so that Summary counts them with those the server
 * already knew.
 */
#include "cli/publish_run.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "archive/record_archive.h"

#include "cli/printable.h"
#include "publish/server_publisher.h"

namespace {

// The password typed on the terminal without echo, or "" when there is no terminal.
std::string AskPassword(const std::string& where)
{
    // The terminal is opened directly rather than through standard input, so the prompt works even
    // when input is redirected; O_CLOEXEC keeps the descriptor out of child processes.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return "";
    const std::string prompt = "Password for " + where + ": ";
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    std::string password;
    if (isTerminal) {
        termios quiet = saved;
        // Only echo is turned off and canonical mode stays on, so the reads below get the typed
        // line once Enter is pressed and stop at its newline or carriage return.
        quiet.c_lflag &= tcflag_t(~ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
        if (::write(tty, prompt.data(), prompt.size()) >= 0) {
            char c;
            while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r') password += c;
        }
        ::tcsetattr(tty, TCSAFLUSH, &saved);
        // The newline the user typed was not echoed, so one is written to move past the prompt; if
        // that write fails the password is dropped.
        if (::write(tty, "\n", 1) < 0) password.clear();
    }
    ::close(tty);
    return password;
}

void SayProblem(const ServerPublisher& publisher)
{
    std::fprintf(stderr, "varnel-convert: --publish: %s: %s\n", PublishProblemText(publisher.Problem()),
                 Printable(publisher.Detail().c_str()).c_str());
}

}  // namespace

PublishRun::PublishRun() : m_publisher(std::make_unique<ServerPublisher>()) {}
PublishRun::~PublishRun() = default;

bool PublishRun::Open(const std::string& conninfo, bool& usageError)
{
    usageError = false;
    PublishSettings settings;
    settings.conninfo = conninfo;
    bool opened = m_publisher->Open(settings);
    // Only a NeedsPassword failure gets a retry, and just one; an empty answer skips the second
    // attempt, and the password is zeroed in memory afterwards whatever the outcome.
    if (!opened && m_publisher->Problem() == PublishProblem::NeedsPassword) {
        settings.password = AskPassword("the database server");
        if (!settings.password.empty()) opened = m_publisher->Open(settings);
        std::fill(settings.password.begin(), settings.password.end(), '\0');
        if (!opened && m_publisher->Problem() == PublishProblem::NeedsPassword) {
            std::fputs("varnel-convert: --publish: the server asks for a password: give it in the connection "
                       "string, in PGPASSWORD or in ~/.pgpass\n",
                       stderr);
            return false;
        }
    }
    if (opened) return true;
    // usageError becomes true only for a malformed connection string; every other failure leaves
    // it false.
    usageError = m_publisher->Problem() == PublishProblem::BadConnectionString;
    SayProblem(*m_publisher);
    return false;
}

bool PublishRun::Send(const RecordTable& table, RecordArchive* archive)
{
    bool ok = true;
    std::vector<PublishEntry> entries;
    entries.reserve(size_t(table.count));
    for (int i = 0; i < table.count; ++i) {
        PublishEntry entry;
        std::string reason;
        // A record that cannot become an entry is named on standard error and makes the result
        // false, but the remaining records are still published.
        if (MakePublishEntry(table.records[i], entry, reason)) {
            entries.push_back(std::move(entry));
        } else {
            std::fprintf(stderr, "varnel-convert: %s: %s\n", Printable(table.records[i].path).c_str(), reason.c_str());
            ok = false;
        }
    }
    // Publish stands first in the expression, so it runs even when some entries failed.
    return Publish(entries, archive) && ok;
}

bool PublishRun::SendEntries(std::vector<PublishEntry>& entries, RecordArchive& archive)
{
    std::unordered_set<std::string> marked;
    if (!archive.PublishedTo(m_publisher->Identity(), marked)) {
        std::fprintf(stderr, "varnel-convert: %s: archive: %s\n", Printable(archive.Path().c_str()).c_str(),
                     Printable(archive.ProblemDetail().c_str()).c_str());
        return false;
    }
    // remove_if keeps the unmarked entries in order at the front; for example, 10 entries with 3
    // marked leave the new end at 7 and add 3 to m_markedBefore.
    const auto end = std::remove_if(entries.begin(), entries.end(),
                                    [&marked](const PublishEntry& entry) { return marked.contains(entry.sha256); });
    m_markedBefore += int(entries.end() - end);
    entries.erase(end, entries.end());
    return Publish(entries, &archive);
}

bool PublishRun::Publish(std::vector<PublishEntry>& entries, RecordArchive* archive)
{
    std::vector<PublishOutcome> outcomes;
    const bool published = m_publisher->Publish(entries, outcomes);
    // What committed batches put on the server (or found there) is marked, also when a later
    // batch failed: the next run leaves those out.
    bool marked = true;
    if (archive && archive->Writable()) {
        std::vector<std::string> onServer;
        // Outcomes pair with entries by index; checking both sizes keeps a shorter outcome list
        // from being read past its end.
        for (size_t i = 0; i < outcomes.size() && i < entries.size(); ++i)
            if (outcomes[i] != PublishOutcome::Unsent) onServer.push_back(entries[i].sha256);
        marked = archive->MarkPublished(onServer, m_publisher->Identity());
        if (!marked)
            std::fprintf(stderr, "varnel-convert: %s: archive: what was published is not remembered: %s\n",
                         Printable(archive->Path().c_str()).c_str(), Printable(archive->ProblemDetail().c_str()).c_str());
    }
    // Marking is done before the publish failure is reported, so the batches that did commit are
    // still remembered.
    if (!published) {
        SayProblem(*m_publisher);
        return false;
    }
    // A successful publish still returns false when the archive could not record it.
    return marked;
}

bool PublishRun::Connected() const
{
    return m_publisher->Connected();
}

std::string PublishRun::Summary() const
{
    const PublishCounts& counts = m_publisher->Counts();
    // The second figure adds counts.known to m_markedBefore; for example, 2 found on the server
    // plus 1 left out beforehand reads "3 already on the server".
    return "published " + std::to_string(counts.sent) + " records to " + Printable(m_publisher->Where().c_str()) +
           ", " + std::to_string(counts.known + m_markedBefore) + " already on the server\n";
}
