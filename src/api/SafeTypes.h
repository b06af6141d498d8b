#pragma once

#include <QString>

// True for the type text of a team password safe ("TEAM", exact case).
bool isTeamSafeType(const QString &type);
