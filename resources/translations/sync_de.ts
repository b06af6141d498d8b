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
</TS>
