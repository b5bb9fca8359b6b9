// renova-snapshots OUTDIR
// Renders the updater's wizard, at each of its steps, and its help window
// to PNG files. The lists are filled as a server would fill them; nothing
// is fetched.
#include "platform/ui/TApplication.h"
#include "renova/TfrmRenova.h"
#include "renova/TfrmRenovaHelp.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

// Shows the window, waits until it is exposed, grabs it to OUTDIR/name.png and prints a "wrote" or
// "FAILED" line; if the window is never exposed it returns false without printing.
bool save(const QString &outDir, const QString &name, QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // Lets pending events run before the grab.
    QTest::qWait(50);
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// Appends one row per name, each 17 pixels high; when checkable, names must not be empty, since
// every row starts unchecked and row 0 is then checked.
void addRows(QListWidget *list, const QStringList &names, bool checkable)
{
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, list);
        item->setSizeHint(QSize(0, 17));
        if (checkable)
            item->setCheckState(Qt::Unchecked);
    }
    if (checkable)
        list->item(0)->setCheckState(Qt::Checked);
}

// The wizard on step (0 to 3) as it looks after prepare.
bool wizard(const QString &outDir, const QString &name, int step, const std::function<void(TfrmRenova &)> &prepare)
{
    // Each call builds a fresh wizard, so nothing set for one snapshot carries into the next.
    TfrmRenova w;
    w.findChild<QStackedWidget *>(QStringLiteral("pcMain"))->setCurrentIndex(step);
    // StepTexts is indexed by step here, while main also uses its entries 4 and 5 for the last
    // page's finish label.
    w.findChild<QLabel *>(QStringLiteral("lbTip"))->setText(TfrmRenova::StepTexts[step]);
    // Prev is off on the first and last steps; for example, step 1 enables it and step 3 disables
    // it.
    w.findChild<QPushButton *>(QStringLiteral("btnPrev"))->setEnabled(step != 0 && step != 3);
    // prepare runs after the common setup so it can override it, as the downloading snapshot does
    // with btnPrev.
    if (prepare)
        prepare(w);
    return save(outDir, name, w);
}

} // namespace

int main(int argc, char **argv)
{
    // This is set before the application is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // Exactly one argument besides the program name is accepted; anything else exits with 2.
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: renova-snapshots OUTDIR\n");
        return 2;
    }
    const QString out = QDir(app.arguments().at(1)).absolutePath();
    QDir().mkpath(out);
    // The results are combined with &=, so every snapshot is still attempted after a failure, and
    // the exit code is 1 if any failed.
    bool ok = true;
    ok &= wizard(out, QStringLiteral("renova-step1-welcome"), 0, {});
    ok &= wizard(out, QStringLiteral("renova-step2-servers"), 1, [](TfrmRenova &w) {
        addRows(w.findChild<QListWidget *>(QStringLiteral("cbServerList")),
                {QStringLiteral("北京 电信"), QStringLiteral("上海 联通"), QStringLiteral("广州 教育网")}, true);
    });
    ok &= wizard(out, QStringLiteral("renova-step3-versions"), 2, [](TfrmRenova &w) {
        auto *lbVer = w.findChild<QListWidget *>(QStringLiteral("lbVer"));
        addRows(lbVer, {QStringLiteral("墨川文章管理 2.1"), QStringLiteral("墨川文章管理 2.2 (FTP)")}, false);
        lbVer->setCurrentRow(0);
    });
    ok &= wizard(out, QStringLiteral("renova-step4-downloading"), 3, [](TfrmRenova &w) {
        w.findChild<QLabel *>(QStringLiteral("lbUpdageFinish"))->setText(TfrmRenova::StepTexts[4]);
        w.findChild<QPushButton *>(QStringLiteral("btnNext"))->setEnabled(false);
        w.findChild<QPushButton *>(QStringLiteral("btnPrev"))->setEnabled(false);
        w.findChild<QProgressBar *>(QStringLiteral("gaugeDownload"))->show();
        // Calls the form's handler directly with 45 and 100; nothing is fetched.
        w.nmhttpDownloadPacketRecvd(45, 100);
    });
    // This is the same page as the previous snapshot, shown with StepTexts[5] and Next relabelled.
    ok &= wizard(out, QStringLiteral("renova-step4-done"), 3, [](TfrmRenova &w) {
        w.findChild<QLabel *>(QStringLiteral("lbUpdageFinish"))->setText(TfrmRenova::StepTexts[5]);
        w.findChild<QPushButton *>(QStringLiteral("btnNext"))->setText(QStringLiteral("完成(&F)"));
    });
    {
        TfrmRenovaHelp help(nullptr);
        ok &= save(out, QStringLiteral("renova-help"), help);
    }
    return ok ? 0 : 1;
}
