/*
 * Writes a plain-text listing of one account to a stream: for each safe the account owns, a
 * summary line, then its objects in path order, then its share links. write() fetches everything
 * from the store first and puts out nothing if reading failed or the account is unknown. Paths,
 * URLs and a safe's name, type and id go through printable(), so a line break inside them cannot
 * split a line of the listing.
 */
#include "AccountListing.h"

#include <QTextStream>

#include <algorithm>

#include "FakeFileSafes.h"
#include "FakeLogin.h"
#include "ServiceStore.h"

namespace AccountListing {

QString printable(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    // Walking code points instead of UTF-16 units lets a character stored as a surrogate pair be
    // judged and copied whole.
    for (const char32_t code : text.toUcs4()) {
        if (code == U'\\')
            shown += QStringLiteral("\\\\");
        else if (code == U'\n')
            shown += QStringLiteral("\\n");
        else if (code == U'\r')
            shown += QStringLiteral("\\r");
        else if (code == U'\t')
            shown += QStringLiteral("\\t");
        else if (!QChar::isPrint(code))
            shown += QStringLiteral("\\u{%1}").arg(uint(code), 4, 16, QLatin1Char('0'));
        else
            shown += QString::fromUcs4(&code, 1);
    }
    return shown;
}

bool write(ServiceStore &store, const QString &account, QTextStream &out, QString *error)
{
    // Stored account names and safe owners are compared with this lower-case form exactly as they
    // stand.
    const QString name = account.toLower();
    const QList<FakeLoginAccount> accounts = store.accounts();
    const bool known = std::any_of(accounts.cbegin(), accounts.cend(),
                                   [&name](const FakeLoginAccount &candidate) { return candidate.name == name; });
    QList<FakeObject> objects = store.objects();
    const QList<ServiceStore::StoredSafe> safes = store.safes();
    const QList<FakeDeepLink> links = store.shareLinks();
    // Tested before known, since a failed read could otherwise be reported as a missing account.
    if (store.readFailed()) {
        *error = store.errorString();
        return false;
    }
    if (!known) {
        *error = QStringLiteral("there is no account \"%1\" in %2").arg(name, store.path());
        return false;
    }
    // A folder sorts ahead of its contents, as "a" comes before "a/b".
    std::sort(objects.begin(), objects.end(), [](const FakeObject &a, const FakeObject &b) { return a.path < b.path; });
    out << "Account \"" << name << "\"\n";
    for (const ServiceStore::StoredSafe &safe : safes) {
        if (safe.owner != name)
            continue;
        // Lines are held back because the summary printed above them needs the final counts.
        QStringList lines;
        int files = 0;
        int folders = 0;
        qint64 bytes = 0;
        for (const FakeObject &object : std::as_const(objects)) {
            if (object.safeId != safe.safeId)
                continue;
            if (object.type == QLatin1String("d")) {
                ++folders;
                lines << QStringLiteral("  folder  %1").arg(printable(object.path));
                continue;
            }
            ++files;
            bytes += object.size;
            QString digest = object.checksum;
            digest.remove(QStringLiteral("sha256:"));
            lines << QStringLiteral("  %1  %2  %3").arg(object.size).arg(digest, printable(object.path));
        }
        for (const FakeDeepLink &link : links) {
            if (link.safeId != safe.safeId)
                continue;
            const QString actions = link.actions.isEmpty() ? QStringLiteral("-") : link.actions.join(QLatin1Char(','));
            // The multi-string arg() fills its markers in one pass, so a "%5" inside a URL is not
            // taken for a marker.
            lines << QStringLiteral("  link %1  %2  %3  %4  %5  %6")
                         .arg(link.number)
                         .arg(link.deepLinkId, link.folder ? QStringLiteral("folder") : QStringLiteral("file"), actions,
                              printable(link.url), printable(link.path));
        }
        out << "Safe \"" << printable(safe.record.value(QStringLiteral("safe_name")).toString()) << "\" ("
            << printable(safe.record.value(QStringLiteral("safe_type")).toString()) << ", id " << printable(safe.safeId)
            << "): " << files << (files == 1 ? " file, " : " files, ") << folders
            << (folders == 1 ? " folder, " : " folders, ") << bytes << " bytes\n";
        for (const QString &line : std::as_const(lines))
            out << line << '\n';
    }
    out.flush();
    return true;
}

} // namespace AccountListing
