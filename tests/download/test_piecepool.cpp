#include "update/download/piecepool.h"

#include <QTest>

using net::PiecePool;

namespace {

constexpr qint64 kPiece = 256 * 1024;

QByteArray filled(PiecePool& pool, char byte) {
    QByteArray piece = pool.take();
    piece.append(QByteArray(kPiece, byte));
    return piece;
}

} // namespace

class TestPiecePool : public QObject {
    Q_OBJECT
private slots:
    void heldPiecesAreNeverReused();
    void releasedPiecesAreReused();
};

// A sink that keeps pieces (the writer's queue, or the first piece it compared)
// must find them as they were while later pieces are filled.
void TestPiecePool::heldPiecesAreNeverReused() {
    PiecePool pool(kPiece);
    QList<QByteArray> held;
    for (char byte = 'a'; byte < 'a' + 20; ++byte) {
        const QByteArray piece = filled(pool, byte);
        pool.handedOn(piece);
        held.append(piece);
    }
    for (qsizetype i = 0; i < held.size(); ++i) {
        QCOMPARE(held[i], QByteArray(kPiece, char('a' + i)));
    }
}

void TestPiecePool::releasedPiecesAreReused() {
    PiecePool pool(kPiece);
    // The first piece is kept for good, the others are let go at once.
    const QByteArray kept = filled(pool, 'k');
    pool.handedOn(kept);
    const char* released = nullptr;
    {
        const QByteArray piece = filled(pool, 'r');
        pool.handedOn(piece);
        released = piece.constData();
    }
    const QByteArray again = pool.take();
    QVERIFY(again.isEmpty());
    QVERIFY(again.capacity() >= kPiece);
    QCOMPARE(again.constData(), released);
    QCOMPARE(kept, QByteArray(kPiece, 'k'));
}

QTEST_GUILESS_MAIN(TestPiecePool)
#include "test_piecepool.moc"
