#pragma once

#include <QLoggingCategory>

// Failed connects and failed writes of the article database.
Q_DECLARE_LOGGING_CATEGORY(lcFoliantaDb)
