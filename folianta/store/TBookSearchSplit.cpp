#include "folianta/store/TBookSearchSplit.h"

#include "folianta/store/TBookListPrefetch.h"
#include "platform/db/TADODataSet.h"

#include <QScopeGuard>

namespace {

const QString kSelect =
    QStringLiteral("SELECT * FROM TMYBOOK WHERE (%1) AND %2 ORDER BY BOOK_DATE DESC, BOOK_ORDER");

// The list in six ranges of the index, in its order, each with nothing
// but its range to check: three for the first part (the dates after the
// key's, which come first, descending; then of the key's date the orders
// before its, nulls first as they sort) and three for the rest (the key's
// date from the key's order on, the earlier dates, and the rows without a
// date, which sort last). Conditions joined with OR would make SQLite scan
// the whole index, or test each row against the key.
const char *const kHead[] = {"BOOK_DATE > :splitDate", "BOOK_DATE = :splitDate AND BOOK_ORDER IS NULL",
                             "BOOK_DATE = :splitDate AND BOOK_ORDER < :splitOrder"};
const char *const kTail[] = {"BOOK_DATE = :splitDate AND BOOK_ORDER >= :splitOrder", "BOOK_DATE < :splitDate",
                             "BOOK_DATE IS NULL"};

// The rows sampled: this many, evenly over the rowids. Each is a lookup by
// rowid (a few microseconds); the split's place in the list is off by about
// 0.5/sqrt(kSamples) of the rows (one standard error): 6% with 63 samples,
// 3% with 255, and the part that is too long decides how long a search
// takes.
constexpr int kSamples = 255;
// The first part's share of the sampled rows, in 64ths.
constexpr int kFirstPartShare = 31;

} // namespace

std::optional<TBookSearchSplit::TKey> TBookSearchSplit::MiddleKey(TADODataSet &dataset, qint64 minimumSpan)
{
    // Two lookups (asked in one SELECT, SQLite would scan an index for
    // them).
    dataset.Close();
    dataset.SetCommandText(QStringLiteral("SELECT (SELECT min(rowid) FROM TMYBOOK), (SELECT max(rowid) FROM TMYBOOK)"));
    dataset.Open();
    const QVariant low = dataset.CurrentValue(0);
    const QVariant high = dataset.CurrentValue(1);
    dataset.Close();
    if (low.isNull() || high.toLongLong() - low.toLongLong() < minimumSpan)
        return std::nullopt;

    // Each sampled row is found by its rowid (CROSS JOIN keeps the table
    // last, so that SQLite never scans it); sorting a few dozen rows costs
    // nothing.
    dataset.SetCommandText(
        QStringLiteral("WITH RECURSIVE step(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM step WHERE i < :samples)"
                       " SELECT BOOK_DATE, BOOK_ORDER FROM step CROSS JOIN TMYBOOK"
                       " WHERE TMYBOOK.rowid = :low + (:high - :low) * i / (:samples + 1)"
                       " AND BOOK_DATE IS NOT NULL AND BOOK_ORDER IS NOT NULL"
                       " ORDER BY BOOK_DATE DESC, BOOK_ORDER"));
    dataset.SetParameter(QStringLiteral("samples"), kSamples);
    dataset.SetParameter(QStringLiteral("low"), low);
    dataset.SetParameter(QStringLiteral("high"), high);
    dataset.Open();
    const auto close = qScopeGuard([&dataset] { dataset.Close(); });
    if (dataset.IsEmpty())
        return std::nullopt;
    // A little before the middle: the window's connection reads the first
    // part and then joins the parts, opens the list and shows it, about a
    // twentieth of the work of its part, while the worker only reads.
    dataset.SetRecNo(dataset.RecordCount() * kFirstPartShare / 64);
    return TKey{dataset.CurrentValue(0), dataset.CurrentValue(1)};
}

bool TBookSearchSplit::Open(TADODataSet &dataset, const QString &condition, const QVariantHash &parameters,
                            const QStringList &deferredFields, const TKey &key)
{
    QVariantHash bound = parameters;
    bound.insert(QStringLiteral(":splitDate"), key.date);
    bound.insert(QStringLiteral(":splitOrder"), key.order);
    const auto queries = [&](const auto &ranges) {
        QList<TBookListPrefetch::TQuery> parts;
        for (const char *range : ranges)
            parts.append({kSelect.arg(condition, QLatin1String(range)), bound});
        return parts;
    };

    TBookListPrefetch rest(*dataset.Connection(), queries(kTail), deferredFields);
    const QList<TBookListPrefetch::TQuery> head = queries(kHead);
    TADODataSet::Loaded rows = TBookListPrefetch::ReadParts(*dataset.Connection(), head, deferredFields);
    if (!rest.AppendTo(rows))
        return false;
    dataset.Close();
    dataset.SetDeferredFields(deferredFields);
    dataset.SetCommandText(head.first().commandText);
    dataset.SetParameters(bound);
    return dataset.OpenLoaded(std::move(rows));
}
