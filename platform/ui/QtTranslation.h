#pragma once

// Makes Qt's own texts (the buttons and labels of the file, font and print
// dialogs, the edit controls' context menus) Simplified Chinese, whatever
// the system language, by loading Qt's translation qtbase_zh_CN from Qt's
// translations folder (Debian: qt6-translations-l10n). Loads it once per
// application, however often it is called; true when it is in place. A
// missing translation is logged and the texts stay English.
bool LoadQtChineseTranslation();
