/*
 * Implements every prompt with Qt's own dialogs, each run modally with exec(). MessageBox maps the
 * icon and button choices onto QMessageBox and back to a TModalResult. The font dialog starts from
 * the font a control actually shows. The open and save dialogs share RunFileDialog, which turns
 * the Windows-style filter into Qt name filters. Cancelled dialogs yield false or the empty text.
 */
#include "platform/ui/TQtPrompt.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

TModalResult TQtPrompt::MessageBox(QWidget *owner, const QString &text, const QString &caption, TMsgIcon icon,
                                   TMsgButtons buttons)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case TMsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case TMsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    // Button captions stay in the programs' language whatever the locale.
    struct Button {
        QMessageBox::ButtonRole role;
        const char *text;
        TModalResult result;
    };
    // Buttons are listed in display order with the result each stands for; the first becomes the
    // default, so Enter answers OK or Yes.
    QList<Button> list;
    switch (buttons) {
    case TMsgButtons::OK:
        list = {{QMessageBox::AcceptRole, "确定", TModalResult::mrOk}};
        break;
    case TMsgButtons::OKCancel:
        list = {{QMessageBox::AcceptRole, "确定", TModalResult::mrOk},
                {QMessageBox::RejectRole, "取消", TModalResult::mrCancel}};
        break;
    case TMsgButtons::YesNo:
        list = {{QMessageBox::YesRole, "是(&Y)", TModalResult::mrYes},
                {QMessageBox::NoRole, "否(&N)", TModalResult::mrNo}};
        break;
    case TMsgButtons::YesNoCancel:
        list = {{QMessageBox::YesRole, "是(&Y)", TModalResult::mrYes},
                {QMessageBox::NoRole, "否(&N)", TModalResult::mrNo},
                {QMessageBox::RejectRole, "取消", TModalResult::mrCancel}};
        break;
    }
    QList<QPair<QAbstractButton *, TModalResult>> made;
    for (const Button &b : list)
        made.append({box.addButton(QString::fromUtf8(b.text), b.role), b.result});
    box.setDefaultButton(static_cast<QPushButton *>(made.first().first));
    box.exec();
    // Matches the clicked button back to its result; with no match, the fallback picks what
    // dismissing means: OK for a lone OK, No for Yes/No, Cancel otherwise.
    for (const auto &[button, result] : made)
        if (box.clickedButton() == button)
            return result;
    // Closed by Esc or the close box.
    return buttons == TMsgButtons::OK      ? TModalResult::mrOk
           : buttons == TMsgButtons::YesNo ? TModalResult::mrNo
                                           : TModalResult::mrCancel;
}

bool TQtPrompt::ChooseFont(QWidget *owner, QFont &font)
{
    // The preset swaps the requested font for the one resolved, so the dialog's lists can mark an
    // existing family and size.
    QFontDialog dialog(FontDialogPreset(font), owner);
    // Qt's own dialog speaks the programs' language; a desktop theme's (the
    // GTK one on GNOME) speaks the desktop's.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    font = dialog.selectedFont();
    return true;
}

QFont TQtPrompt::FontDialogPreset(const QFont &font)
{
    // QFontInfo describes the font actually matched; a font requested by pixel size, for example,
    // reports a point size here, which the dialog's size list needs.
    const QFontInfo shown(font);
    QFont preset = font;
    preset.setFamily(shown.family());
    preset.setStyleName(shown.styleName());
    preset.setPointSizeF(shown.pointSizeF());
    return preset;
}

QStringList TQtPrompt::NameFilters(const QString &filter)
{
    // Parts alternate description and patterns; a trailing description without patterns fails the
    // i + 1 bound and is dropped. "Text(*.TXT)|*.TXT;*.log" gives "Text(*.TXT) (*.TXT *.txt *.log
    // *.LOG)".
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            // In Qt, "*.*" needs a dot in the name, so it becomes "*" to match every file.
            if (p == QLatin1String("*.*")) {
                patterns.append(QStringLiteral("*"));
                continue;
            }
            // Qt's own dialog ignores letter case, a native one may not.
            for (const QString &variant : {p, p.toLower(), p.toUpper()})
                if (!patterns.contains(variant))
                    patterns.append(variant);
        }
        // Patterns in parentheses after the description are the form Qt's dialog parses as a name
        // filter.
        filters.append(parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

namespace {

QString RunFileDialog(QWidget *owner, QFileDialog::AcceptMode mode, const QString &title, const QString &filter,
                      const QString &defaultExt, const QString &initialDir)
{
    QFileDialog dialog(owner, title);
    // Qt's own dialog, as for fonts: it speaks the programs' language under
    // every desktop theme.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // Open accepts only an existing file; save accepts any name, and AcceptSave asks before
    // overwriting.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The descriptions already name their patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(TQtPrompt::NameFilters(filter));
    // The suffix is added only to a name typed without one: defaultExt "txt" turns "notes" into
    // "notes.txt".
    dialog.setDefaultSuffix(defaultExt);
    if (!initialDir.isEmpty())
        dialog.setDirectory(initialDir);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString TQtPrompt::OpenFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                                const QString &initialDir)
{
    return RunFileDialog(owner, QFileDialog::AcceptOpen, title, filter, defaultExt, initialDir);
}

QString TQtPrompt::SaveFileName(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt,
                                const QString &initialDir)
{
    return RunFileDialog(owner, QFileDialog::AcceptSave, title, filter, defaultExt, initialDir);
}

QString TQtPrompt::FolderName(QWidget *owner, const QString &title, const QString &initialDir)
{
    QFileDialog dialog(owner, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!initialDir.isEmpty())
        dialog.setDirectory(initialDir);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool TQtPrompt::PrintSetup(QWidget *owner, QPrinter &printer, int firstPage, int lastPage)
{
    QPrintDialog dialog(&printer, owner);
    // Only pages firstPage..lastPage are offered; on acceptance the dialog writes the chosen
    // settings into printer.
    dialog.setMinMax(firstPage, lastPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintToFile);
    return dialog.exec() == QDialog::Accepted;
}
