#pragma once

#include <QLoggingCategory>

// The logging categories of both programs, one per area. Their names are
// "<program>.<area>" ("folianta.db", "folianta.ui", "renova.net",
// "renova.ui"): the layers are shared by the programs, the lines still say
// whose they are. Lines go to standard error, which the desktop's journal
// keeps.
//
// Never put a password or a key into a line: log the reason and what was
// being done (a path, a value name, an error's message), never a connection
// string as the user gave it.
Q_DECLARE_LOGGING_CATEGORY(lcDb)     // connects, queries, saves, settings
Q_DECLARE_LOGGING_CATEGORY(lcUi)     // windows, commands, dropped errors, signals
Q_DECLARE_LOGGING_CATEGORY(lcNet)    // transfers
Q_DECLARE_LOGGING_CATEGORY(lcReport) // reports and printing
