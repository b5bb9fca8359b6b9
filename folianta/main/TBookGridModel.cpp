/*
 * Lets the article grid start drags. mimeData turns the dragged cells into one book per distinct
 * row, BooksAt reads each row's BOOK_ID, BOOK_GROUP and rowid from the data set, and Encode packs
 * them in the category tree's articles format, which Decode unpacks at the drop.
 */
#include "folianta/main/TBookGridModel.h"

#include "folianta/main/TGroupTreeModel.h"
#include "platform/db/TADODataSet.h"
#include "platform/db/TDataSource.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>

QList<TBookMove::Book> TBookGridModel::BooksAt(QList<int> rows) const
{
    QList<TBookMove::Book> books;
    const TADODataSet *ds = DataSource()->DataSet();
    // With no data set, or one that is closed, no book is returned, so no drag starts.
    if (!ds || !ds->Active())
        return books;
    const int id = ds->FieldIndex(QStringLiteral("BOOK_ID"));
    const int group = ds->FieldIndex(QStringLiteral("BOOK_GROUP"));
    // The index list has one entry per dragged cell, so a row can appear once per column. Sorting
    // and then removing repeats gives each row once, in grid order: rows 3, 1, 3, 1 become 1, 3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : std::as_const(rows)) {
        // Rows outside the data set's records are skipped rather than read.
        if (row >= 0 && row < ds->RecordCount())
            books.append({ds->TextAt(row, id), ds->TextAt(row, group), ds->RowIdAt(row)});
    }
    return books;
}

QByteArray TBookGridModel::Encode(const QList<TBookMove::Book> &books)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The count comes first, then for each book its id, group and rowid, which is the order Decode
    // reads them back in.
    out << qint32(books.size());
    for (const TBookMove::Book &book : books)
        out << book.id << book.group << book.rowId;
    return data;
}

QList<TBookMove::Book> TBookGridModel::Decode(const QByteArray &data)
{
    QDataStream in(data);
    qint32 count = 0;
    in >> count;
    QList<TBookMove::Book> books;
    // A failed read stops the loop and drops the partly read book. A truncated array yields only
    // the books read whole, and a count of zero or less yields none.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TBookMove::Book book;
        in >> book.id >> book.group >> book.rowId;
        if (in.status() == QDataStream::Ok)
            books.append(book);
    }
    return books;
}

Qt::ItemFlags TBookGridModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = TDBGridModel::flags(index);
    // Only real cells can be dragged; the invalid root index keeps the base flags.
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QStringList TBookGridModel::mimeTypes() const
{
    return {TGroupTreeModel::BooksDragFormat()};
}

QMimeData *TBookGridModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes)
        rows.append(index.row());
    const QList<TBookMove::Book> books = BooksAt(rows);
    // Returning null for an empty list means no drag begins.
    if (books.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(TGroupTreeModel::BooksDragFormat(), Encode(books));
    return data;
}

Qt::DropActions TBookGridModel::supportedDragActions() const
{
    // Only moves are offered, so a drop takes the articles away from their old category instead of
    // copying them.
    return Qt::MoveAction;
}
