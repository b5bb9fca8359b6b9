#pragma once

// The longest time the event loop of the calling thread went without
// running a 10 ms timer: how long a window would have gone unpainted.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

struct BenchGaps {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    BenchGaps()
    {
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void Start()
    {
        clock.start();
        last = 0;
        longest = 0;
        ticker.start();
    }
    // The longest gap since Start, counting the one that ends now.
    qint64 Stop()
    {
        ticker.stop();
        return std::max(longest, clock.elapsed() - last);
    }
};
