#pragma once

// The article list as the main window shows it: the grid's columns at their
// design widths and the read-only reading pane, over the data module's
// article list, at the window's sizes. What the benchmarks time is this
// filled and drawn.

#include "platform/db/TDataSource.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/dbui/TDBGridModel.h"
#include "platform/dbui/TDBMemo.h"

struct TBenchListView {
    explicit TBenchListView(TDataSource *books)
        : model(books, {{QStringLiteral("title"), QStringLiteral("BOOK_NAME"), QStringLiteral("标题名称"), 269},
                        {QStringLiteral("author"), QStringLiteral("BOOK_AUTOR"), QStringLiteral("作者"), 80},
                        {QStringLiteral("date"), QStringLiteral("BOOK_DATE"), QStringLiteral("日期"), 109}}),
          grid(QStringLiteral("grid"), &model), memo(QStringLiteral("memo"))
    {
        grid.resize(460, 145);
        grid.show();
        memo.setReadOnly(true);
        memo.SetDataSource(books, QStringLiteral("BOOK_MEMO"));
        memo.resize(460, 300);
        memo.show();
    }

    TDBGridModel model;
    TDBGrid grid;
    TDBMemo memo;
};
