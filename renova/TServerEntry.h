#pragma once

#include <QString>

// One download server of the server list, its values as read (untrimmed).
struct TServerEntry {
    QString Name; // shown in the server check list; never blank
    QString Url;  // host part of the server's update folder, without scheme
    QString Dir;  // folder part, relative to Url
};
