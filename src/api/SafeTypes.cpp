/*
 * Matches the whole type text, so "team" and "TEAMS" both fail.
 */
#include "SafeTypes.h"

bool isTeamSafeType(const QString &type)
{
    return type == QLatin1String("TEAM");
}
