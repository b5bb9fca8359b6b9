#pragma once

#include <QString>

// The longest file name, in UTF-8 bytes, that SafeFileName and
// TUniqueFileNames make: below every Linux file system's limit (255), with
// room left for a name of that length to be copied to one that counts in
// UTF-16 or adds a suffix of its own.
constexpr int MaxFileNameBytes = 200;

// A text (a title, a category's name) as the name of a file or folder that
// a program writes into a folder the user chose, followed by suffix (".txt",
// or nothing for a folder): never "/", NUL or another control character,
// line or paragraph separators, or a character that reverses the display
// order; none of the characters other systems refuse (\ : * ? " < > |), each
// replaced by "_"; no leading ".", "-" or blank (so never "." or "..", a
// hidden file or an option), no trailing "." or blank; at most maxBytes
// bytes of UTF-8 in all, cut between characters; "未命名" for a text that
// leaves nothing.
QString SafeFileName(const QString &text, const QString &suffix = QString(), int maxBytes = MaxFileNameBytes);
