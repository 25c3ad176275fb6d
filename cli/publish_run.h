#pragma once
// varnel-convert --publish: the loaded records sent to a shared PostGIS database, run by run
// of the record table, and what the server made of them.
#include <memory>
#include <string>
#include <vector>

#include "import/record.h"

class RecordArchive;
class ServerPublisher;
struct PublishEntry;

class PublishRun {
public:
    PublishRun();
    ~PublishRun();

    // Connects (asking for a password on the terminal when the server wants one that neither the
    // string, PGPASSWORD nor ~/.pgpass gives) and readies the server's tables. False after saying
    // why on standard error; usageError tells a string that is no connection string.
    bool Open(const std::string& conninfo, bool& usageError);
    // Publishes the table's records; false after naming each file that could not be read again
    // or the batch that failed.
    // With archive, what the server holds afterwards is marked published there.
    bool Send(const RecordTable& table, RecordArchive* archive = nullptr);
    // Publishes entries made from stored bytes, leaving out what archive marks published to this
    // server already (counted as on the server), and marks what the server holds afterwards.
    bool SendEntries(std::vector<PublishEntry>& entries, RecordArchive& archive);
    // Whether the connection is still there for the next run of the table.
    bool Connected() const;
    // "published 12 records to USER@HOST, 3 already on the server" on standard output.
    std::string Summary() const;

private:
    bool Publish(std::vector<PublishEntry>& entries, RecordArchive* archive);

    std::unique_ptr<ServerPublisher> m_publisher;
    int m_markedBefore = 0;  // left out as marked published already
};
