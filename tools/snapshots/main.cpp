// folianta-snapshots OUTDIR
// Renders the windows and dialogs of the programs to PNG files, so they can
// be looked at as a person sees them. Each picture is made for a fresh user
// with a settings store and working folder of its own.
#include "TScriptedPrompt.h"

#include "folianta/dialogs/TFrmConnEdit.h"
#include "folianta/dialogs/TFrmDataLinkProperties.h"
#include "folianta/dialogs/TFrmFoliantaFind.h"
#include "folianta/dialogs/TfrmFoliantaAbout.h"
#include "folianta/main/TFrmFoliantaDetailEdit.h"
#include "folianta/main/TFrmFoliantaExport.h"
#include "folianta/main/TFrmFoliantaFlEdit.h"
#include "folianta/main/TFrmFoliantaSelGroup.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TWorkProgress.h"
#include "folianta/main/TfrmFoliantaMain.h"
#include "folianta/print/TfrmFoliantaPrint.h"
#include "folianta/print/TfrmSelPage.h"
#include "folianta/print/TfrmXoPreview.h"
#include "folianta/store/TFoliantaSchema.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/ConnectionSecrets.h"
#include "platform/db/TADODataSet.h"
#include "platform/report/TQRLabel.h"
#include "platform/report/TQRPreview.h"
#include "platform/report/TQRPrinter.h"
#include "platform/report/TQRRichText.h"
#include "platform/report/TQuickRep.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TAction.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TFindDialog.h"
#include "platform/ui/TQtPrompt.h"
#include "platform/ui/TSearchFind.h"
#include "platform/ui/TSpinEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <functional>

namespace {

// None leaves the working folder without a database file, Empty makes the tables only, and Sample
// adds the sample collection.
enum class Db { None, Empty, Sample };

// Takes one picture of the main window. A fresh temporary folder becomes the settings and cache
// home and the working folder, and gets a database as db asks, while a scripted prompt stands in
// for message boxes. The window is then shown, prepare runs on it, and the grab goes to
// OUTDIR/name.png. The result is true only when the window was exposed and the file was written.
bool snapshot(const QString &outDir, const QString &name, Db db, const std::function<void(TfrmFoliantaMain &)> &prepare)
{
    QTemporaryDir home;
    // With the config and cache homes inside the temporary folder, no earlier picture's settings
    // reach this one.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QDir::setCurrent(home.path());
    if (db != Db::None)
        TFoliantaSchema::Create(home.filePath(QStringLiteral("Folianta.mdb")), db == Db::Sample);
    // While it lives, message boxes asked through TPrompt are recorded and answered from its queue
    // instead of opening a window.
    TScriptedPrompt prompt;
    bool ok = false;
    {
        TfrmFoliantaMain w;
        w.show();
        const bool exposed = QTest::qWaitForWindowExposed(&w);
        if (prepare)
            prepare(w);
        // A short wait lets pending layout and paint events run before the grab.
        QTest::qWait(50);
        const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
        ok = exposed && w.grab().save(file);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    }
    // The working folder moves out of home, which is deleted when the function returns.
    QDir::setCurrent(QDir::tempPath());
    return ok;
}

// Pictures a dialog without running it modally: show() returns at once, so the caller can change
// the same dialog and save it again.
bool saveDialog(const QString &outDir, const QString &name, QWidget &dialog)
{
    dialog.show();
    const bool exposed = QTest::qWaitForWindowExposed(&dialog);
    QTest::qWait(50);
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = exposed && dialog.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application is made, since Qt picks its platform plugin then; no display is
    // needed for the pictures.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: folianta-snapshots OUTDIR\n");
        return 2;
    }
    // Made absolute because each picture changes the working folder, and a relative OUTDIR would
    // then point into a temporary folder.
    const QString out = QDir(app.arguments().at(1)).absolutePath();
    QDir().mkpath(out);
    bool ok = true;
    // ok &= always makes the call, so one failed picture does not stop the later ones; the exit
    // code is 1 if any failed.
    ok &= snapshot(out, QStringLiteral("main-empty-database"), Db::Empty, {});
    ok &= snapshot(out, QStringLiteral("main-sample-database"), Db::Sample, {});
    ok &= snapshot(out, QStringLiteral("main-full-screen"), Db::Sample,
                   [](TfrmFoliantaMain &w) { w.findChild<TAction *>(QStringLiteral("acViewFull"))->Execute(); });
    ok &= snapshot(out, QStringLiteral("main-not-connected"), Db::None, {});
    ok &= snapshot(out, QStringLiteral("main-search-hits"), Db::Sample, [](TfrmFoliantaMain &w) {
        w.findChild<TdmFolianta *>(QStringLiteral("dmFolianta"))
            ->SearchBooks(TSearchKind::Author, QStringLiteral("林"), QStringLiteral("0"));
        w.ShowBookCount();
    });
    ok &= snapshot(out, QStringLiteral("main-full-text-hits"), Db::Sample, [](TfrmFoliantaMain &w) {
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        auto *field = w.findChild<QLineEdit *>(QStringLiteral("edFullText"));
        field->setText(QStringLiteral("备份"));
        auto *hits = w.findChild<QLabel *>(QStringLiteral("sbFullTextHits"));
        // Waits up to ten seconds for the hit count; if it never shows, a note goes to stderr but
        // the picture is still taken and counts as written.
        if (!QTest::qWaitFor([hits] { return hits->text().contains(QStringLiteral("找到")); }, 10000))
            std::fprintf(stderr, "no full-text hits to show\n");
        QTest::keyClick(&w, Qt::Key_F3); // the second occurrence is the current one
    });
    {
        // The search dialog is pictured on its own, with its fields set by hand and no database
        // behind it.
        TFrmFoliantaFind dialog(nullptr);
        dialog.findChild<QLineEdit *>(QStringLiteral("edNr"))->setText(QStringLiteral("管理"));
        dialog.findChild<QCheckBox *>(QStringLiteral("cbAutor"))->click();
        dialog.findChild<QRadioButton *>(QStringLiteral("rgFw1"))->setChecked(true);
        ok &= saveDialog(out, QStringLiteral("search-dialog"), dialog);
    }
    {
        // The organising dialogs over the sample collection's tree: moving
        // two articles, moving a category, the export choices, and the
        // progress of an import under way.
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        QDir::setCurrent(home.path());
        // This does much of what snapshot does, by hand, because several dialogs are saved over
        // one main window instead of the window itself.
        TFoliantaSchema::Create(home.filePath(QStringLiteral("Folianta.mdb")), true);
        TScriptedPrompt prompt;
        {
            TfrmFoliantaMain w;
            w.show();
            ok &= QTest::qWaitForWindowExposed(&w);
            // The dialogs share the main window's group model, found by its object name.
            auto *groups = w.findChild<TGroupTreeModel *>(QStringLiteral("tvLeftNodes"));
            const QModelIndex first = groups->index(0, 0);
            TFrmFoliantaSelGroup books(&w, groups, TMoveKind::Books, QStringLiteral("要移动 2 篇文章。"));
            books.SetCurrent(first);
            ok &= saveDialog(out, QStringLiteral("move-articles-dialog"), books);
            TFrmFoliantaSelGroup category(&w, groups, TMoveKind::Category,
                                          QStringLiteral("要移动的分类: [%1]").arg(first.data().toString()));
            // An invalid index leaves the category dialog with no current group.
            category.SetCurrent(QModelIndex());
            ok &= saveDialog(out, QStringLiteral("move-category-dialog"), category);
            TFrmFoliantaExport exportChoice(&w, true, true);
            ok &= saveDialog(out, QStringLiteral("export-dialog"), exportChoice);
            TWorkProgress progress(&w, QStringLiteral("导入文件夹"));
            QTest::qWait(400);
            progress.Step(1234, 10000, QStringLiteral("正在导入“读书笔记”"));
            // The progress window is looked up by object name after the wait and the step; when it
            // is not there, the run counts as failed.
            if (auto *dialog = w.findChild<QWidget *>(QStringLiteral("dlgWorkProgress")))
                ok &= saveDialog(out, QStringLiteral("work-progress-dialog"), *dialog);
            else
                ok = false;
        }
        QDir::setCurrent(QDir::tempPath());
    }
    {
        TfrmFoliantaAbout dialog(nullptr);
        ok &= saveDialog(out, QStringLiteral("about-box"), dialog);
    }
    {
        TFrmFoliantaFlEdit dialog(nullptr);
        dialog.SetParentName(QStringLiteral("读书笔记"));
        ok &= saveDialog(out, QStringLiteral("category-dialog-new-child"), dialog);
    }
    {
        TFrmFoliantaFlEdit dialog(nullptr);
        dialog.HideParentName();
        dialog.SetCurrentName(QStringLiteral("技术文档"));
        ok &= saveDialog(out, QStringLiteral("category-dialog-rename-top"), dialog);
    }
    {
        // The article dialog over the first sample article of "散文".
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        QDir::setCurrent(home.path());
        TFoliantaSchema::Create(home.filePath(QStringLiteral("Folianta.mdb")), true);
        TdmFolianta dm(nullptr);
        // When ConnectSaved fails, both the article and the find pictures are skipped and the run
        // counts as failed.
        if (dm.ConnectSaved()) {
            dm.OpenBookList(QStringLiteral("1"));
            // The books are put in edit mode for the dialog and cancelled afterwards, so the
            // sample database stays unchanged.
            dm.Books()->Edit();
            TFrmFoliantaDetailEdit dialog(nullptr, &dm);
            ok &= saveDialog(out, QStringLiteral("article-dialog-modify"), dialog);
            // The find dialog belongs to the article dialog's SearchFind object and is saved as a
            // window of its own.
            TFindDialog *find = dialog.findChild<TSearchFind *>(QStringLiteral("SearchFind"))->FindDialog();
            find->SetFindText(QStringLiteral("台灯"));
            ok &= saveDialog(out, QStringLiteral("find-dialog"), *find);
            dm.Books()->Cancel();
        } else {
            std::printf("FAILED article-dialog-modify: no sample database\n");
            ok = false;
        }
        QDir::setCurrent(QDir::tempPath());
    }
    {
        // Qt's standard dialogs, as the reading-font and import commands
        // show them.
        QFontDialog font(TQtPrompt::FontDialogPreset(DesignFont(QStringLiteral("Fixedsys"), 16)));
        ok &= saveDialog(out, QStringLiteral("font-dialog"), font);
        QTemporaryDir folder;
        // Two empty files, one with an upper-case extension, give the import dialog something to
        // list.
        for (const char *name : {"读书笔记.txt", "notes.TXT"}) {
            QFile file(QDir(folder.path()).filePath(QString::fromUtf8(name)));
            ok &= file.open(QIODevice::WriteOnly);
        }
        // The next option asks for Qt's own widget dialog rather than the platform's, so there is
        // a widget to grab.
        QFileDialog import(nullptr, QStringLiteral("导入文本内容"), folder.path());
        import.setOption(QFileDialog::DontUseNativeDialog);
        import.setOption(QFileDialog::HideNameFilterDetails);
        import.setNameFilters(TQtPrompt::NameFilters(QStringLiteral("文本文件(*.TXT)|*.TXT|所有文件(*.*)|*.*")));
        ok &= saveDialog(out, QStringLiteral("import-file-dialog"), import);
    }
    {
        // The print preview of a mixed Chinese and Latin article of several
        // pages, a printed page itself, and the page-range dialog as "选页"
        // opens it on page 5 of 12.
        TfrmFoliantaPrint form(nullptr);
        QStringList lines;
        // Every ninth line (i = 8, 17, ...) is blank, and a last line of 400 x's has no space in
        // it, so the article spans several pages with gaps and one overlong line.
        for (int i = 0; i < 400; ++i)
            lines.append(
                i % 9 == 8
                    ? QString()
                    : QStringLiteral("春江潮水连海平,海上明月共潮生。Line %1 of the poem, 滟滟随波千万里。").arg(i));
        lines.append(QString(400, QLatin1Char('x')));
        form.SetArticle(QStringLiteral("春江花月夜 (Spring River)"), lines);
        // Prepare lays the report out before the preview and the page render read its pages.
        form.Report()->Prepare();
        TfrmXoPreview preview;
        preview.setWindowTitle(QStringLiteral("墨川文章管理 II 打印"));
        preview.resize(1000, 760);
        preview.ShowReport(form.Report()->QRPrinter());
        ok &= saveDialog(out, QStringLiteral("print-preview"), preview);
        // After the two tool-button clicks, the same preview is saved again under a second name.
        preview.findChild<QToolButton *>(QStringLiteral("TbAll"))->click();
        preview.findChild<QToolButton *>(QStringLiteral("tbNext"))->click();
        ok &= saveDialog(out, QStringLiteral("print-preview-whole-page"), preview);

        const TQRPage &page = form.Report()->QRPrinter()->Page(1);
        // The image size is the paper size scaled by 100/1200: a 12000 × 6000 paper gives a 1000 ×
        // 500 image.
        QImage image((page.Paper() * 100 / 1200.0).toSize(), QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // The page is drawn to fill the whole image.
        page.Render(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
        painter.end();
        const QString file = QDir(out).filePath(QStringLiteral("print-page-1.png"));
        ok &= image.save(file);
        std::printf("wrote %s\n", qPrintable(file));

        TfrmSelPage dialog;
        dialog.SetPageRange(12, 5);
        ok &= saveDialog(out, QStringLiteral("page-range-dialog"), dialog);
    }
    {
        // The connection dialog over a data-link folder with three files,
        // first on the default string, then on a data-link file.
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        // The folder under the temporary XDG_DATA_HOME gets three empty data-link files for the
        // connection dialog to list.
        const QString links = home.filePath(QStringLiteral("data/oledb/data-links"));
        QDir().mkpath(links);
        for (const QString &name :
             {QStringLiteral("文章库.udl"), QStringLiteral("backup.udl"), QStringLiteral("Archive.udl")})
            ok &= QFile(links + u'/' + name).open(QIODevice::WriteOnly);
        TFrmConnEdit byString(nullptr);
        byString.findChild<QLineEdit *>(QStringLiteral("ConnectionString"))
            ->setText(TdmFolianta::DefaultConnectionString);
        byString.findChild<QRadioButton *>(QStringLiteral("UseConnectionString"))->setChecked(true);
        byString.SourceButtonClick();
        ok &= saveDialog(out, QStringLiteral("connection-dialog-string"), byString);
        TFrmConnEdit byFile(nullptr);
        byFile.findChild<QRadioButton *>(QStringLiteral("UseDataLinkFile"))->setChecked(true);
        auto *dataLinkFile = byFile.findChild<QComboBox *>(QStringLiteral("DataLinkFile"));
        // findText looks the entry up by its text; a name not in the list gives -1, which leaves
        // no entry selected.
        dataLinkFile->setCurrentIndex(dataLinkFile->findText(QStringLiteral("文章库.udl")));
        byFile.SourceButtonClick();
        ok &= saveDialog(out, QStringLiteral("connection-dialog-data-link"), byFile);

        TFrmDataLinkProperties editor(nullptr);
        editor.LoadConnectionString(TdmFolianta::DefaultConnectionString);
        ok &= saveDialog(out, QStringLiteral("connection-editor-local-file"), editor);
        TFrmDataLinkProperties damaged(nullptr);
        // A quote that opens and never closes makes this a string the editor cannot read.
        damaged.LoadConnectionString(QStringLiteral("Provider='Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"));
        ok &= saveDialog(out, QStringLiteral("connection-editor-unreadable-string"), damaged);
        TFrmDataLinkProperties server(nullptr);
        server.LoadConnectionString(
            QStringLiteral("Provider=PostgreSQL;Data Source=db.mochuan.example;Port=5432;"
                           "Initial Catalog=folianta;User ID=anna;Password=geheim;SSL Mode=require"));
        ok &= saveDialog(out, QStringLiteral("connection-editor-server"), server);
        // The connection dialog shows the server string as it does, password masked.
        TFrmConnEdit serverString(nullptr);
        serverString.findChild<QRadioButton *>(QStringLiteral("UseConnectionString"))->setChecked(true);
        serverString.SourceButtonClick();
        serverString.findChild<QLineEdit *>(QStringLiteral("ConnectionString"))
            ->setText(MaskConnectionSecrets(server.BuiltConnectionString()));
        ok &= saveDialog(out, QStringLiteral("connection-dialog-server-string"), serverString);
        // XDG_DATA_HOME is set in this block only, and is unset before its temporary folder is
        // deleted.
        qunsetenv("XDG_DATA_HOME");
    }
    return ok ? 0 : 1;
}
