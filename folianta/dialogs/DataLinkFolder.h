#pragma once

#include <QString>

// The folder of the user's data-link files (.udl): $XDG_DATA_HOME/oledb/data-links,
// or ~/.local/share/oledb/data-links when XDG_DATA_HOME is unset or not an
// absolute path. Made when missing; the path has no trailing "/".
QString DataLinkFolder();
