#pragma once

#include <QString>

// One article as the organising commands carry it: its id (empty for an
// article not yet stored), title, author, date as the date column gives it
// ("yyyy-MM-dd", with a time when not midnight, or empty) and text.
struct TBookRecord {
    QString id;
    QString name;
    QString author;
    QString date;
    QString memo;
};
