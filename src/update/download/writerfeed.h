#pragma once

#include "support/osfile.h"
#include "update/download/backgroundwriter.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace net {

// What a source of a stick file (the network, a file on the PC) needs around the
// background writer: the write guard, asked before anything is written beside the
// target, every second while it is written and before the commit; the limit on how
// long a stick may take nothing; and the writer's hand-offs back onto the caller's
// thread. The source feeds blocks while hasRoom() says so and pauses until room.
class WriterFeed : public QObject {
    Q_OBJECT
public:
    // A reason given stops the writing.
    using WriteGuard = std::function<QString()>;

    explicit WriterFeed(QObject* parent = nullptr);
    // A writer still at work stops and removes its part file.
    ~WriterFeed() override;

    void setWriteGuard(WriteGuard guard) { m_writeGuard = std::move(guard); }
    // 30 s unless set; 0: unbounded.
    void setStickStallTimeoutMs(int ms) { m_stickStallMs = ms; }
    // Benchmarks only: commit without reading back from the medium.
    void setVerifyMedium(bool verify) { m_verifyMedium = verify; }

    void start(osfile::Place target);
    // False once writing has failed; failure() then tells why.
    bool add(const QByteArray& block);
    // False while the writer is full: room follows once it is not, refused when the
    // stick has taken nothing for the stall limit.
    bool hasRoom();
    // No more data; false when the guard refuses the commit, *why then says why.
    bool finish(QString* why);
    // Stops at once: the part file goes, nothing more is emitted.
    void stop();

    BackgroundWriter::Outcome failure() const;

signals:
    void room();
    // The writing stopped for a reason of its own (the guard, a stalled stick): the
    // source stops too.
    void refused(const QString& why);
    // The writer's ending: written, unchanged or failed.
    void written(const net::BackgroundWriter::Outcome& outcome);

private:
    bool mayWrite(QString* why);
    void onDiffers();
    void onRoom();
    void onStickStalled();
    void askGuardAgain();
    void refuse(const QString& why);

    WriteGuard m_writeGuard;
    std::unique_ptr<BackgroundWriter> m_writer;
    QTimer m_stickStall;
    QTimer m_guardAgain;
    int m_stickStallMs = 30000;
    bool m_verifyMedium = true;
    bool m_running = false;
    bool m_writing = false;   // the stick is being written, not only compared
    bool m_finishing = false; // all data is with the writer
};

} // namespace net
