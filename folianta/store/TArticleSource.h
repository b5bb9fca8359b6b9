#pragma once

#include "folianta/store/TBookRecord.h"

#include <QList>
#include <QString>

#include <functional>

class TdmFolianta;
class TOrganiseProgress;

// The articles an export takes: the categories of the scope one after the
// other, each's articles in the order the list shows them (newest first),
// read a row at a time so that a category of any size takes no more memory
// than its largest article.
class TArticleSource
{
public:
    // A category of the export and its place: folder 0 is the one the user
    // chose, every other folder lies in its parent's.
    struct Folder {
        QString group;
        QString name;    // the category's name
        int parent = -1; // index of the parent folder; -1 for folder 0
    };

    // The number of articles in the folders' categories. Throws AppError.
    static qint64 Count(TdmFolianta &dm, const QList<Folder> &folders);
    // Hands every article to take with the index of its folder; false when
    // stopped through progress. Throws AppError, and what take throws.
    static bool ForEach(TdmFolianta &dm, const QList<Folder> &folders, TOrganiseProgress &progress,
                        const std::function<void(int folder, const TBookRecord &book)> &take);
};
