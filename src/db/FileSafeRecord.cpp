/*
 * Defines the two safe type texts that FileSafeRecord declares.
 */
#include "FileSafeRecord.h"

const QString FileSafeRecord::typeInbox = QStringLiteral("INBOX");
const QString FileSafeRecord::typeTeamSafe = QStringLiteral("TEAMSAFE");
