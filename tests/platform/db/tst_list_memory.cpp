#include "platform/db/ListMemory.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>

// After KeepListMemory the memory of a long list is taken from, and given
// back to, the one heap that every thread shares, where the next list finds
// it already faulted in.
class TestListMemory : public QObject
{
    Q_OBJECT

    // Called through a volatile pointer, so that the compiler cannot drop
    // an allocation the test only measures.
    static inline void *(*volatile allocate)(std::size_t) = std::malloc;
    static inline void (*volatile release)(void *) = std::free;

    static constexpr std::size_t kListBytes = 40 << 20; // a 500,000-row list's vector

private slots:
    void initTestCase()
    {
#ifdef __SANITIZE_ADDRESS__
        QSKIP("AddressSanitizer's allocator takes the place of glibc's heap, which is what KeepListMemory sets");
#endif
        KeepListMemory();
    }

    // By default a block this large is mapped on its own and unmapped when
    // freed; a freed top of the heap this large is trimmed away.
    void largeBlockStaysInTheHeap()
    {
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        char *block = static_cast<char *>(allocate(kListBytes));
        QVERIFY(block);
        std::memset(block, 1, kListBytes);
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
        const std::size_t heapHeld = mallinfo2().arena;
        QVERIFY(heapHeld >= kListBytes);
        release(block);
        QCOMPARE(mallinfo2().arena, heapHeld);
        // The next list of that size takes the same memory again.
        block = static_cast<char *>(allocate(kListBytes));
        QCOMPARE(mallinfo2().arena, heapHeld);
        release(block);
    }

    // The heap's reserve above what start-up had in use is marked for huge
    // pages ("hg" among the flags of a "[heap]" mapping), where the system
    // hands them out on request.
    void heapReserveAsksForHugePages()
    {
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("this kernel has no transparent huge pages");
        QFile maps(QStringLiteral("/proc/self/smaps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        bool inHeap = false;
        qulonglong heapBytes = 0;
        qulonglong hugeHeapBytes = 0;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.value(0).contains('-') && !fields.value(0).endsWith(':')) {
                inHeap = line.endsWith("[heap]");
                const QList<QByteArray> range = fields.value(0).split('-');
                heapBytes =
                    inHeap ? range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16) : 0;
            } else if (inHeap && fields.value(0) == "VmFlags:" && fields.contains("hg")) {
                hugeHeapBytes += heapBytes;
            }
        }
        QVERIFY2(hugeHeapBytes >= (32u << 20), qPrintable(QString::number(hugeHeapBytes)));
    }

    // By default a new thread allocates from an arena of its own, which
    // mallinfo2 (the main arena) does not count.
    void workerAllocatesFromTheSharedHeap()
    {
        const std::size_t usedBefore = mallinfo2().uordblks;
        std::size_t usedWhileHeld = 0;
        std::thread worker([&usedWhileHeld] {
            void *rows = allocate(8 << 20);
            usedWhileHeld = mallinfo2().uordblks;
            release(rows);
        });
        worker.join();
        QVERIFY2(usedWhileHeld >= usedBefore + (8 << 20),
                 qPrintable(QStringLiteral("%1 -> %2").arg(usedBefore).arg(usedWhileHeld)));
    }
};

QTEST_GUILESS_MAIN(TestListMemory)
#include "tst_list_memory.moc"
