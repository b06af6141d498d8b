<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ApplicationLog</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Safety Notice</source>
        <translation>Sicherheitshinweis</translation>
    </message>
    <message>
        <source>You are currently using ${APP_NAME} in extended analysis mode.&lt;br /&gt;This allows us to respond faster to your support requests.&lt;br /&gt;Please note that in extended analysis mode, file or folder names may be&lt;br /&gt;visible in the log file.&lt;br /&gt;&lt;br /&gt;Do you want to exit the extended analysis mode?</source>
        <translation>Sie verwenden ${APP_NAME} derzeit im erweiterten Analysemodus.&lt;br /&gt;So können wir Ihre Support-Anfragen schneller beantworten.&lt;br /&gt;Bitte beachten Sie, dass im erweiterten Analysemodus Datei- oder Ordnernamen&lt;br /&gt;in der Protokolldatei sichtbar sein können.&lt;br /&gt;&lt;br /&gt;Möchten Sie den erweiterten Analysemodus beenden?</translation>
    </message>
</context>
<context>
    <name>BrandingTranslator</name>
    <message>
        <source>This sentence is in English.</source>
        <translation>Dieser Satz ist in deutscher Sprache.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>The file name to use for getting a deep link.</source>
        <translation>Der Dateiname, für den ein Freigabelink erstellt werden soll.</translation>
    </message>
    <message>
        <source>The file name to send securely.</source>
        <translation>Der Dateiname der sicher zu versendenden Datei.</translation>
    </message>
</context>
<context>
    <name>DravoApplication</name>
    <message>
        <source>New file name encryption</source>
        <translation>Neue Dateinamenverschlüsselung</translation>
    </message>
    <message>
        <source>To make data storage even more secure, the file names of the locally encrypted safes are re&amp;#8209;encrypted. This process may take some time. Please do not interrupt the update.</source>
        <translation>Um die Datenspeicherung noch sicherer zu machen, werden die Dateinamen der lokal verschlüsselten Safes neu verschlüsselt. Dieser Vorgang kann einige Zeit dauern. Bitte unterbrechen Sie die Aktualisierung nicht.</translation>
    </message>
    <message>
        <source>Use of older app version</source>
        <translation>Verwendung einer älteren App-Version</translation>
    </message>
    <message>
        <source>You are using an older version of the %1 (version %2) after&lt;br /&gt;version %3 has been installed on this device (downgrade).&lt;br /&gt;Please close the desktop app %4 and use the newer version (%5).</source>
        <translation>Sie verwenden eine ältere Version von %1 (Version %2), nachdem&lt;br /&gt;Version %3 auf diesem Gerät installiert wurde (Downgrade).&lt;br /&gt;Bitte schließen Sie die Desktop-App %4 und verwenden Sie die neuere Version (%5).</translation>
    </message>
    <message>
        <source>You are using the %1 version %2 %3&lt;br /&gt;after version %4 %5 has been installed on this device.&lt;br /&gt;Please perform a complete system environment cleanup to continue.</source>
        <translation>Sie verwenden %1 in der Version %2 %3,&lt;br /&gt;nachdem Version %4 %5 auf diesem Gerät installiert wurde.&lt;br /&gt;Bitte bereinigen Sie die Systemumgebung vollständig, um fortzufahren.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The following file is used by another application:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;In order to complete the encryption, please&lt;br /&gt;close the file or the application using it</source>
        <translation>Die folgende Datei wird von einer anderen Anwendung verwendet:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Um die Verschlüsselung abzuschließen, schließen Sie bitte&lt;br /&gt;die Datei oder die Anwendung, die sie verwendet</translation>
    </message>
    <message>
        <source>Incompatible database version</source>
        <translation>Inkompatible Datenbankversion</translation>
    </message>
    <message>
        <source>(current:'%1', expected:'%2')</source>
        <translation>(aktuell:'%1', erwartet:'%2')</translation>
    </message>
    <message>
        <source>Unable to open database</source>
        <translation>Datenbank kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>An unexpected error has occurred.</source>
        <translation>Ein unerwarteter Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <source>Network Problem</source>
        <translation>Netzwerkproblem</translation>
    </message>
    <message>
        <source>Failed to connect to server.</source>
        <translation>Verbindung zum Server fehlgeschlagen.</translation>
    </message>
    <message>
        <source>(HTTP Authentication required)</source>
        <translation>(HTTP-Authentifizierung erforderlich)</translation>
    </message>
    <message>
        <source>Synchronization failed:</source>
        <translation>Synchronisation fehlgeschlagen:</translation>
    </message>
    <message>
        <source>There is not enough free space in your ${SERVICE_NAME} '%1'.</source>
        <translation>In Ihrem ${SERVICE_NAME} '%1' ist nicht genügend freier Speicherplatz vorhanden.</translation>
    </message>
    <message>
        <source>Please delete some documents or upgrade your ${SERVICE_NAME}.</source>
        <translation>Bitte löschen Sie einige Dokumente oder erweitern Sie Ihren ${SERVICE_NAME}.</translation>
    </message>
    <message>
        <source>Upgrade...</source>
        <translation>Erweitern...</translation>
    </message>
    <message>
        <source>About to delete a large amount of files</source>
        <translation>Eine große Anzahl von Dateien wird gelöscht</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;If you proceed with this synchronisation, you will delete %1 of the files in your online safe '%2'. This may happen because you unintentionally deleted these files from your computer or moved them out of the local folder.&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Are you sure that you want to proceed with the synchronisation for your online safe ‘%2’?&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Wenn Sie mit dieser Synchronisation fortfahren, löschen Sie %1 der Dateien in Ihrem Online-Safe '%2'. Das kann passieren, wenn Sie diese Dateien versehentlich auf Ihrem Computer gelöscht oder aus dem lokalen Ordner verschoben haben.&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Möchten Sie die Synchronisation für Ihren Online-Safe ‚%2‘ wirklich fortsetzen?&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Do not show this dialog in the future</source>
        <translation>Diesen Dialog nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
</context>
<context>
    <name>DravoDatabase</name>
    <message>
        <source>New database encryption</source>
        <translation>Neue Datenbankverschlüsselung</translation>
    </message>
    <message>
        <source>To make data storage even more secure, the database is re&amp;#8209;encrypted on your device. This process occurs once only and may take some time. Please do not interrupt the update.</source>
        <translation>Um die Datenspeicherung noch sicherer zu machen, wird die Datenbank auf Ihrem Gerät neu verschlüsselt. Dieser Vorgang findet nur einmal statt und kann einige Zeit dauern. Bitte unterbrechen Sie die Aktualisierung nicht.</translation>
    </message>
</context>
<context>
    <name>LoginCommandView</name>
    <message>
        <source>Login with TouchID</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>MessageBoxDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Create new</source>
        <translation>Neu erstellen</translation>
    </message>
    <message>
        <source>Use existing</source>
        <translation>Vorhandenen verwenden</translation>
    </message>
    <message>
        <source>Show FAQs</source>
        <translation>FAQs anzeigen</translation>
    </message>
</context>
<context>
    <name>ProxyAuthResponder</name>
    <message>
        <source>The web proxy server '%1' (port: %2 type: %3) requires authentication.</source>
        <translation>Der Web-Proxy-Server '%1' (Port: %2 Typ: %3) verlangt eine Anmeldung.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>BIOMETRIC_LOGIN_NAME</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>BIOMETRIC_LOGIN_NAME_LONG</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OS_NAME</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>StorageUtil</name>
    <message>
        <source>Synchronization failed.  Please check if&lt;br /&gt;there is enough memory on your device.</source>
        <translation>Synchronisation fehlgeschlagen.  Bitte prüfen Sie, ob&lt;br /&gt;auf Ihrem Gerät genügend Speicherplatz frei ist.</translation>
    </message>
    <message>
        <source>File operation failed trying to use a read-only folder.</source>
        <translation>Dateivorgang fehlgeschlagen: Der Ordner ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>File operation failed as the disk is in an invalid state.</source>
        <translation>Dateivorgang fehlgeschlagen: Der Datenträger befindet sich in einem ungültigen Zustand.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Failed to start %1:&lt;br /&gt;This system does not support OpenSSL.</source>
        <translation>%1 konnte nicht gestartet werden:&lt;br /&gt;Dieses System unterstützt OpenSSL nicht.</translation>
    </message>
    <message>
        <source>SSL required</source>
        <translation>SSL erforderlich</translation>
    </message>
</context>
</TS>
