/*
 * Defines the folianta.db logging category that the header declares.
 */
#include "folianta/store/FoliantaDbLog.h"

Q_LOGGING_CATEGORY(lcFoliantaDb, "folianta.db")
