/*
 * Collects a connection string and, on "发布", starts a thread that reads each listed record again
 * into entries, opens a ServerPublisher, and drops the entries the archive marks as published to
 * that server's identity. It publishes the rest, marks what the server now holds, and leaves the
 * counts and problem in m_outcome. Progress reaches the widgets through queued calls, so they are
 * only touched on the window's thread. Finished runs there after the thread ends: it deletes the
 * thread, then either asks for a password and starts again or writes the result and emits
 * finishedPublishing. m_cancel is shared with the publisher through its settings, and m_closing
 * stops progress calls once the destructor is waiting.
 */
#include "app/publishdlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "app/userdialogs.h"
#include "archive/record_archive.h"
#include "import/record.h"
#include "import/record_labels.h"

QString PublishProblemMessage(PublishProblem problem, const QString& detail)
{
    // The detail goes on a line of its own in parentheses, and an empty detail adds nothing; the
    // NeedsPassword and Cancelled messages leave it out.
    const QString reason = detail.isEmpty() ? QString() : QStringLiteral("\n（%1）").arg(detail);
    switch (problem) {
    case PublishProblem::None: return QString();
    case PublishProblem::BadConnectionString: return QStringLiteral("连接字符串无法识别。") + reason;
    case PublishProblem::CannotConnect: return QStringLiteral("无法连接服务器。") + reason;
    case PublishProblem::NotPostgres: return QStringLiteral("对方不是 PostgreSQL 数据库服务器。") + reason;
    case PublishProblem::NeedsPassword: return QStringLiteral("服务器需要密码，没有发布。");
    case PublishProblem::BadPassword: return QStringLiteral("用户名或密码不对，服务器拒绝登录。") + reason;
    case PublishProblem::Refused: return QStringLiteral("服务器拒绝连接。") + reason;
    case PublishProblem::Timeout: return QStringLiteral("服务器没有响应（超时）。") + reason;
    case PublishProblem::Cancelled: return QStringLiteral("已取消。");
    case PublishProblem::Lost:
        return QStringLiteral("与服务器的连接中断。") + reason;
    case PublishProblem::NoPostGis: return QStringLiteral("数据库缺少 PostGIS 扩展（postgis）。") + reason;
    case PublishProblem::NewerSchema:
        return QStringLiteral("服务器上的数据表由更新版本的程序建立，请先升级本程序；没有写入任何内容。") + reason;
    case PublishProblem::ForeignTables:
        return QStringLiteral("数据库中已有其他程序的 measurements 表；没有写入任何内容。") + reason;
    case PublishProblem::Failed: return QStringLiteral("服务器拒绝了数据。") + reason;
    }
    // Reached only for a value outside the listed problems, which gets just the detail line.
    return reason;
}

QString& CPublishDlg::LastConnection()
{
    // A function-local static: one string per process, made on the first call, written by Start
    // and read by the constructor to prefill the field.
    static QString last;
    return last;
}

CPublishDlg::CPublishDlg(QWidget* owner, CUserDialogs& dialogs, const RecordTable& table, std::string archivePath)
    : QDialog(owner), m_dialogs(dialogs), m_table(table), m_archivePath(std::move(archivePath))
{
    setWindowTitle(QStringLiteral("发布到服务器"));
    setModal(true);
    m_connection = new QLineEdit(LastConnection(), this);
    m_connection->setObjectName(QStringLiteral("connection"));
    m_connection->setPlaceholderText(QStringLiteral("postgresql://用户名@服务器:5432/数据库"));
    // Wide enough for about 48 average characters of the dialog's font.
    m_connection->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    auto* what = new QLabel(QStringLiteral("把列表中的 %1 个测量记录发布到共享的 PostgreSQL/PostGIS 数据库。"
                                           "服务器已有的记录不会重复发布。")
                                .arg(table.count),
                            this);
    what->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // At least 1, because a range of 0 to 0 makes QProgressBar show a busy indicator instead of "0
    // / 0".
    m_progress->setRange(0, std::max(1, int(table.count)));
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%v / %m"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    // The button box's accepted signal is never connected, so "发布" runs Publish and leaves the
    // dialog open.
    m_publish = buttons->addButton(QStringLiteral("发布"), QDialogButtonBox::AcceptRole);
    m_publish->setObjectName(QStringLiteral("publish"));
    m_close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("close"));
    m_publish->setDefault(true);
    connect(m_publish, &QPushButton::clicked, this, &CPublishDlg::Publish);
    connect(m_close, &QPushButton::clicked, this, &CPublishDlg::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("数据库连接："), m_connection);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(what);
    layout->addLayout(form);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    if (table.count == 0) {
        m_publish->setEnabled(false);
        SetStatus(QStringLiteral("请先导入测量记录。"));
    }
}

CPublishDlg::~CPublishDlg()
{
    // A thread still running when the dialog is destroyed is told to stop. m_closing keeps it from
    // posting further progress calls to the bar, and the wait lets it end before it is deleted.
    if (m_thread) {
        m_closing = true;
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void CPublishDlg::reject()
{
    // "取消" while publishing stops it; the dialog closes once the thread has ended.
    if (m_thread) {
        // Escape and "取消" both come here, so while publishing they only ask the thread to stop,
        // and the dialog stays open to show the outcome.
        Cancel();
        return;
    }
    QDialog::reject();
}

void CPublishDlg::Cancel()
{
    if (!m_thread) return;
    m_cancel = true;
    SetStatus(QStringLiteral("正在取消……"));
    // Close stays disabled until Finished calls SetRunning(false), so the thread cannot be
    // cancelled twice.
    m_close->setEnabled(false);
}

void CPublishDlg::SetStatus(const QString& text)
{
    m_status->setText(text);
    // The dialog grows to show a long reason whole; it never shrinks under the user's hands.
    if (const int needed = layout()->totalHeightForWidth(width()); needed > height()) resize(width(), needed);
}

void CPublishDlg::SetRunning(bool running)
{
    m_connection->setEnabled(!running);
    m_publish->setEnabled(!running && m_table.count > 0);
    // Close is enabled in both states: the same reject handles it as "取消" while running and as
    // "关闭" otherwise.
    m_close->setEnabled(true);
    m_close->setText(running ? QStringLiteral("取消") : QStringLiteral("关闭"));
}

QString CPublishDlg::ResultText() const
{
    return m_result;
}

void CPublishDlg::Publish()
{
    // A second click while the thread runs does nothing.
    if (m_thread || m_table.count == 0) return;
    if (m_connection->text().trimmed().isEmpty()) {
        SetStatus(QStringLiteral("请填写数据库连接，例如 postgresql://用户名@服务器:5432/数据库"));
        return;
    }
    Start(QString());
}

void CPublishDlg::Start(const QString& password)
{
    // Saved before the thread starts, so even a failed attempt prefills the next dialog of this
    // run.
    LastConnection() = m_connection->text().trimmed();
    m_cancel = false;
    // Reset because the thread adds to known; a restart with a password would otherwise count the
    // first attempt again.
    m_outcome = Outcome{};
    m_result.clear();
    m_progress->setValue(0);
    SetStatus(QStringLiteral("正在连接服务器……"));
    SetRunning(true);

    PublishSettings settings;
    settings.conninfo = LastConnection().toStdString();
    settings.password = password.toStdString();
    settings.cancel = &m_cancel;
    // The lambda takes its own copy of the settings, kept mutable so its password can be zeroed.
    // It reads m_table directly, which the modal dialog keeps unchanged.
    m_thread = QThread::create([this, settings]() mutable {
        std::vector<PublishEntry> entries;
        entries.reserve(size_t(m_table.count));
        // The files are read again for their bytes: off this window's thread, since a drive may stall.
        for (int i = 0; i < m_table.count && !m_cancel; ++i) {
            PublishEntry entry;
            std::string reason;
            if (MakePublishEntry(m_table.records[i], entry, reason)) {
                entries.push_back(std::move(entry));
            } else if (m_outcome.unreadable++ == 0) {
                m_outcome.firstUnreadable =
                    QString::fromLocal8Bit(RecordFileName(m_table.records[i].path)) + QStringLiteral("：") +
                    QString::fromStdString(reason);
            }
        }
        ServerPublisher publisher;
        const int total = int(entries.size());
        // If cancelled while the files were read, Open is never called; ok stays false, and the
        // outcome becomes Cancelled.
        bool ok = !m_cancel && publisher.Open(settings);
        // The lambda's copy of the password is overwritten with zero bytes once Open has returned,
        // whether or not it connected.
        std::fill(settings.password.begin(), settings.password.end(), '\0');
        if (ok) {
            // Total counts the entries before the archive's marked ones are dropped; progress adds
            // them back. With 10 entries and 3 marked, the bar is set to 3 and then runs 3 to 10
            // as 7 are published.
            QMetaObject::invokeMethod(this, [this, total] {
                m_progress->setRange(0, std::max(1, total));
                if (!m_cancel) SetStatus(QStringLiteral("正在发布……"));
            }, Qt::QueuedConnection);
            // A connection of this thread's own to the archive: what it marks published to this
            // server is left out, and what the server holds afterwards is marked.
            RecordArchive archive;
            std::unordered_set<std::string> marked;
            int markedBefore = 0;
            // With no archive path, an archive that does not open, or a failed lookup, nothing is
            // dropped and markedBefore stays 0.
            if (!m_archivePath.empty() && archive.Open(m_archivePath) &&
                archive.PublishedTo(publisher.Identity(), marked)) {
                // The entries whose sha256 is among those marked for this server identity are
                // moved to the end and erased; their count is markedBefore.
                const auto end = std::remove_if(entries.begin(), entries.end(), [&marked](const PublishEntry& entry) {
                    return marked.contains(entry.sha256);
                });
                markedBefore = int(entries.end() - end);
                entries.erase(end, entries.end());
                if (!m_closing)
                    QMetaObject::invokeMethod(m_progress, [bar = m_progress, markedBefore] {
                        bar->setValue(markedBefore);
                    }, Qt::QueuedConnection);
            }
            std::vector<PublishOutcome> outcomes;
            ok = publisher.Publish(entries, outcomes, [this, markedBefore](int done) {
                if (!m_closing)
                    QMetaObject::invokeMethod(m_progress, [bar = m_progress, done = done + markedBefore] {
                        bar->setValue(done);
                    }, Qt::QueuedConnection);
            });
            std::vector<std::string> onServer;
            // Outcomes pair with entries by index, bounded by both sizes. Every record not Unsent
            // is now on the server, sent or already known.
            for (size_t i = 0; i < outcomes.size() && i < entries.size(); ++i)
                if (outcomes[i] != PublishOutcome::Unsent) onServer.push_back(entries[i].sha256);
            if (archive.Writable()) archive.MarkPublished(onServer, publisher.Identity());
            // Records dropped because the archive had marked them count as already on the server.
            m_outcome.known += markedBefore;
        }
        // A failure after a cancel is reported as Cancelled; any other failure with no problem
        // from the publisher is reported as Cancelled too.
        m_outcome.problem = m_cancel && !ok ? PublishProblem::Cancelled : publisher.Problem();
        if (!ok && m_outcome.problem == PublishProblem::None) m_outcome.problem = PublishProblem::Cancelled;
        m_outcome.detail = QString::fromStdString(publisher.Detail());
        m_outcome.sent = publisher.Counts().sent;
        m_outcome.known += publisher.Counts().known;
    });
    // finished is emitted on the worker thread; the queued connection makes Finished run on the
    // window's thread.
    connect(m_thread, &QThread::finished, this, &CPublishDlg::Finished, Qt::QueuedConnection);
    m_thread->start();
}

void CPublishDlg::Finished()
{
    // finished comes just before the thread fully stops, so the wait lets it end before it is
    // deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    SetRunning(false);
    // A copy, because Start below resets m_outcome.
    const Outcome outcome = m_outcome;
    if (outcome.problem == PublishProblem::NeedsPassword) {
        const QString password = m_dialogs.AskPassword(
            this, QStringLiteral("发布到服务器"), QStringLiteral("数据库服务器需要密码（不会被保存）："));
        // A non-empty password starts again and returns without a result. An empty answer falls
        // through to show the NeedsPassword message.
        if (!password.isEmpty()) {
            Start(password);
            return;
        }
    }
    QStringList lines;
    // The count line appears on success, and also after a problem once anything was sent or found
    // on the server.
    if (outcome.problem == PublishProblem::None || outcome.sent > 0 || outcome.known > 0)
        lines << QStringLiteral("已发布 %1 个，服务器已有 %2 个").arg(outcome.sent).arg(outcome.known);
    if (outcome.problem != PublishProblem::None) {
        lines << PublishProblemMessage(outcome.problem, outcome.detail);
        if (outcome.problem == PublishProblem::Lost || outcome.problem == PublishProblem::Cancelled ||
            outcome.problem == PublishProblem::Timeout)
            lines << QStringLiteral("未完成的一批没有发布，下次发布时会补上。");
    }
    if (outcome.unreadable > 0)
        lines << QStringLiteral("%1 个记录的文件已无法读取，没有发布（%2）。").arg(outcome.unreadable).arg(outcome.firstUnreadable);
    // Kept so that ResultText returns the same lines after the dialog has shown them.
    m_result = lines.join(QLatin1Char('\n'));
    SetStatus(m_result);
    emit finishedPublishing();
}
