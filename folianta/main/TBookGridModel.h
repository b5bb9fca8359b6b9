#pragma once

#include "folianta/store/TBookMove.h"
#include "platform/dbui/TDBGridModel.h"

#include <QByteArray>
#include <QList>

// The article list as the main window's grid shows it, with its rows
// dragged onto the category tree: they carry the articles' ids, the
// category each was listed in and its rowid (TGroupTreeModel's articles
// format).
class TBookGridModel : public TDBGridModel
{
    Q_OBJECT
public:
    using TDBGridModel::TDBGridModel;

    // The articles of rows of the list, as a move takes them.
    QList<TBookMove::Book> BooksAt(QList<int> rows) const;
    static QByteArray Encode(const QList<TBookMove::Book> &books);
    static QList<TBookMove::Book> Decode(const QByteArray &data);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
};
