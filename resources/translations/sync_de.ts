<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About ${APP_NAME}</source>
        <translation>Über ${APP_NAME}</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Version: ${APP_VERSION}&lt;br/&gt;Built: ${BUILD_DATE} ${BUILD_TIME}&lt;br/&gt;Build: ${APP_REV}&lt;/p&gt;&lt;p&gt;${SERVICE_NAME} is a &lt;a href=&quot;${APP_BASE_URL}/en&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;${ORG_NAME}&lt;/span&gt;&lt;/a&gt; service.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Version: ${APP_VERSION}&lt;br/&gt;Erstellt: ${BUILD_DATE} ${BUILD_TIME}&lt;br/&gt;Build: ${APP_REV}&lt;/p&gt;&lt;p&gt;${SERVICE_NAME} ist ein Dienst der &lt;a href=&quot;${APP_BASE_URL}/de&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;${ORG_NAME}&lt;/span&gt;&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>ActivityProgressBarView</name>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
</context>
<context>
    <name>ActivityStatusView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>See: %1</source>
        <translation>Siehe: %1</translation>
    </message>
</context>
<context>
    <name>AddSettingFileSafeView</name>
    <message>
        <source> (expired)</source>
        <translation> (abgelaufen)</translation>
    </message>
</context>
<context>
    <name>AddSettingView</name>
    <message>
        <source>Add New Setting</source>
        <translation>Neuen Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Select the safe you would like to synchronize. In the next step, you will be able to make further settings for it.</source>
        <translation>Wählen Sie den Safe, den Sie synchronisieren möchten. Im nächsten Schritt können Sie weitere Einstellungen dafür vornehmen.</translation>
    </message>
    <message>
        <source>Loading filesafe list...</source>
        <translation>Liste der Datei-Safes wird geladen...</translation>
    </message>
    <message>
        <source>Folder in Safe:</source>
        <translation>Ordner im Safe:</translation>
    </message>
    <message>
        <source>Complete Folder Structure</source>
        <translation>Gesamte Ordnerstruktur</translation>
    </message>
    <message>
        <source>Select Specific Folder</source>
        <translation>Bestimmten Ordner wählen</translation>
    </message>
    <message>
        <source>Local Folder:</source>
        <translation>Lokaler Ordner:</translation>
    </message>
    <message>
        <source>&lt;b&gt;Synchronization&lt;/b&gt;</source>
        <translation>&lt;b&gt;Synchronisation&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Please select this option to synchronise your folder to keep it updated.</source>
        <translation>Wählen Sie diese Option, damit Ihr Ordner durch Synchronisation aktuell bleibt.</translation>
    </message>
    <message>
        <source>Automatic synchronization</source>
        <translation>Automatische Synchronisation</translation>
    </message>
    <message>
        <source>&lt;b&gt;Local Encryption&lt;/b&gt;</source>
        <translation>&lt;b&gt;Lokale Verschlüsselung&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Local encryption</source>
        <translation>Lokale Verschlüsselung</translation>
    </message>
    <message>
        <source>Files are being loaded…</source>
        <translation>Dateien werden geladen…</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Please wait until the synchronisation of the data is completed and try again later.</source>
        <translation>Bitte warten Sie, bis die Synchronisation der Daten abgeschlossen ist, und versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Select local folder to synchronize</source>
        <translation>Lokalen Ordner zum Synchronisieren wählen</translation>
    </message>
    <message>
        <source>The selected folder cannot be used as encrypted safe folder.  
Please select another folder or choose the proposed default folder.</source>
        <translation>Der gewählte Ordner kann nicht als verschlüsselter Safe-Ordner verwendet werden.  
Bitte wählen Sie einen anderen Ordner oder den vorgeschlagenen Standardordner.</translation>
    </message>
    <message>
        <source>Warning: Local folder already exists</source>
        <translation>Warnung: Lokaler Ordner existiert bereits</translation>
    </message>
    <message>
        <source>There is already a folder with the same name:&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Would you like to:  
- use the existing folder?  
- create a new folder?</source>
        <translation>Es gibt bereits einen Ordner mit diesem Namen:&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Möchten Sie:  
- den vorhandenen Ordner verwenden?  
- einen neuen Ordner anlegen?</translation>
    </message>
    <message>
        <source>The folder you want to synchronise is not empty. To use local encryption please choose an empty folder.</source>
        <translation>Der Ordner, den Sie synchronisieren möchten, ist nicht leer. Für die lokale Verschlüsselung wählen Sie bitte einen leeren Ordner.</translation>
    </message>
    <message>
        <source>&lt;p&gt;If this option is selected, your files are also encrypted locally. As a result, your files are then also protected if someone gains unauthorised access to your computer or removes the hard drive and connects it to another device.&lt;/p&gt;&lt;ul style=&quot;margin-top: 12px;&quot;&gt;&lt;li&gt;You can identify encrypted folders in ${APP_NAME} by the word “encrypted”.&lt;/li&gt;&lt;li&gt;Encrypted folders are displayed without content if you are not logged into ${APP_NAME}.&lt;/li&gt;&lt;li&gt;As soon as you log into ${APP_NAME}, the files are decrypted and visible in the folder again.&lt;/li&gt;&lt;li&gt;For more information, please see our &lt;a href=&quot;${URL_HELP}&quot; style=&quot;color: %1; text-decoration: underline;&quot;&gt;FAQs&lt;/a&gt;.&lt;/li&gt;&lt;/ul&gt;</source>
        <translation>&lt;p&gt;Mit dieser Option werden Ihre Dateien auch lokal verschlüsselt. So sind Ihre Dateien auch dann geschützt, wenn sich jemand unbefugt Zugang zu Ihrem Computer verschafft oder die Festplatte ausbaut und an ein anderes Gerät anschließt.&lt;/p&gt;&lt;ul style=&quot;margin-top: 12px;&quot;&gt;&lt;li&gt;Verschlüsselte Ordner erkennen Sie in ${APP_NAME} am Wort „verschlüsselt“.&lt;/li&gt;&lt;li&gt;Verschlüsselte Ordner werden ohne Inhalt angezeigt, wenn Sie nicht bei ${APP_NAME} angemeldet sind.&lt;/li&gt;&lt;li&gt;Sobald Sie sich bei ${APP_NAME} anmelden, werden die Dateien entschlüsselt und sind im Ordner wieder sichtbar.&lt;/li&gt;&lt;li&gt;Weitere Informationen finden Sie in unseren &lt;a href=&quot;${URL_HELP}&quot; style=&quot;color: %1; text-decoration: underline;&quot;&gt;FAQ&lt;/a&gt;.&lt;/li&gt;&lt;/ul&gt;</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>The local folder does not exist:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Create it?</source>
        <translation>Der lokale Ordner existiert nicht:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Soll er angelegt werden?</translation>
    </message>
    <message>
        <source>Cannot create folder:&lt;br /&gt;&lt;br /&gt;%1</source>
        <translation>Ordner kann nicht angelegt werden:&lt;br /&gt;&lt;br /&gt;%1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Too many encrypted safes</source>
        <translation>Zu viele verschlüsselte Safes</translation>
    </message>
</context>
<context>
    <name>AdvancedStorageLocationView</name>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>${APP_NAME} default folder:</source>
        <translation>${APP_NAME}-Standardordner:</translation>
    </message>
    <message>
        <source>Change local default ${APP_NAME} folder...</source>
        <translation>Lokalen ${APP_NAME}-Standardordner ändern...</translation>
    </message>
    <message>
        <source>File Safe</source>
        <translation>Datei-Safe</translation>
    </message>
    <message>
        <source>Local Folder</source>
        <translation>Lokaler Ordner</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message>
        <source>Your synchronized folders will be set up in '%1'.&lt;br/&gt;Click here to choose a different base folder for all your synchronized folders</source>
        <translation>Ihre synchronisierten Ordner werden in „%1“ angelegt.&lt;br/&gt;Klicken Sie hier, um einen anderen Basisordner für alle synchronisierten Ordner zu wählen</translation>
    </message>
    <message>
        <source>The folder you want to synchronise is not empty. To use local encryption please choose an empty folder.</source>
        <translation>Der Ordner, den Sie synchronisieren möchten, ist nicht leer. Für die lokale Verschlüsselung wählen Sie bitte einen leeren Ordner.</translation>
    </message>
    <message>
        <source>Select new ${APP_NAME} default folder</source>
        <translation>Neuen ${APP_NAME}-Standardordner wählen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The selected folder cannot be used as a safe folder.  
Please choose a different folder.</source>
        <translation>Der gewählte Ordner kann nicht als Safe-Ordner verwendet werden.  
Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Failed to create folder:  
%1</source>
        <translation>Ordner konnte nicht angelegt werden:  
%1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Too many encrypted safes</source>
        <translation>Zu viele verschlüsselte Safes</translation>
    </message>
</context>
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
    <name>BiometricAuthView</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Sorry, this didn&apos;t work.</source>
        <translation>Das hat leider nicht funktioniert.</translation>
    </message>
    <message>
        <source>Login with password</source>
        <translation>Mit Passwort anmelden</translation>
    </message>
    <message>
        <source>Sorry, this didn&apos;t work. Please try again.</source>
        <translation>Das hat leider nicht funktioniert. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Please wait </source>
        <translation>Bitte warten Sie </translation>
    </message>
    <message>
        <source> or login with your password.</source>
        <translation> oder melden Sie sich mit Ihrem Passwort an.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Log in with %1&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;Username:&lt;br/&gt;%2&lt;br/&gt;&lt;br/&gt;Please use your %1 to log in to ${SERVICE_NAME}.</source>
        <translation>&lt;b&gt;Anmelden mit %1&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;Benutzername:&lt;br/&gt;%2&lt;br/&gt;&lt;br/&gt;Bitte verwenden Sie Ihren %1,&lt;br/&gt;um sich bei ${SERVICE_NAME} anzumelden.</translation>
    </message>
</context>
<context>
    <name>BrandingTranslator</name>
    <message>
        <source>Kelvara desktop app</source>
        <translation>Kelvara Desktop-App</translation>
    </message>
    <message>
        <source>This sentence is in English.</source>
        <translation>Dieser Satz ist in deutscher Sprache.</translation>
    </message>
</context>
<context>
    <name>BiometricAuth</name>
    <message>
        <source>log in</source>
        <translation>anmelden</translation>
    </message>
</context>
<context>
    <name>BriselLoginController</name>
    <message>
        <source>LABEL_2FA_MTAN_LOCKED_TEXT</source>
        <translation>Die SMS-Authentifizierung ist für Ihr Konto gesperrt.</translation>
    </message>
    <message>
        <source>LABEL_2FA_MTAN_UNSUPPORTED_TEXT</source>
        <translation>Die SMS-Authentifizierung ist für Ihr Konto nicht verfügbar.</translation>
    </message>
    <message>
        <source>LABEL_2FA_PHOTOTAN_LOCKED_TEXT</source>
        <translation>photoTAN ist für Ihr Konto gesperrt.</translation>
    </message>
    <message>
        <source>LABEL_2FA_PHOTOTAN_UNSUPPORTED_TEXT</source>
        <translation>photoTAN ist für Ihr Konto nicht verfügbar.</translation>
    </message>
    <message>
        <source>LABEL_2FA_ITAN_LOCKED_TEMP_TEXT</source>
        <translation>iTAN ist für Ihr Konto vorübergehend gesperrt. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>LABEL_2FA_ITAN_LOCKED_PERM_TEXT</source>
        <translation>iTAN ist für Ihr Konto dauerhaft gesperrt.</translation>
    </message>
    <message>
        <source>LABEL_2FA_ITAN_UNSUPPORTED_TEXT</source>
        <translation>iTAN ist für Ihr Konto nicht verfügbar.</translation>
    </message>
</context>
<context>
    <name>CategoryView</name>
    <message>
        <source>All safes</source>
        <translation>Alle Safes</translation>
    </message>
    <message>
        <source>All categories</source>
        <translation>Alle Kategorien</translation>
    </message>
    <message>
        <source>New category...</source>
        <translation>Neue Kategorie...</translation>
    </message>
    <message>
        <source>No category</source>
        <translation>Keine Kategorie</translation>
    </message>
    <message>
        <source>Store in safe</source>
        <translation>Speichern in Safe</translation>
    </message>
    <message>
        <source>Safe</source>
        <translation>Safe</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>Add category</source>
        <translation>Kategorie hinzufügen</translation>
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
    <name>CountdownLabel</name>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
</context>
<context>
    <name>CounterDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
</context>
<context>
    <name>CrashReportDialog</name>
    <message>
        <source>Crash detected</source>
        <translation>Absturz erkannt</translation>
    </message>
    <message>
        <source>Your last ${APP_NAME} session quit unexpectedly. Do you want to send us the crash report to help us improving ${APP_NAME}? The crash report does not contain any personal data from your ${SERVICE_NAME}.

If you click &quot;YES&quot;, you will be forwarded to the crash report. Please send us the file ending in &quot;.dmp&quot; by e-mail to &lt;a href=&quot;mailto:${CRASH_REPORT_EMAIL}?subject=Crash%20Dump%20Report&quot;&gt;${CRASH_REPORT_EMAIL}&lt;/a&gt;.</source>
        <translation>Ihre letzte Sitzung von ${APP_NAME} wurde unerwartet beendet. Möchten Sie uns den Absturzbericht senden, um uns bei der Verbesserung von ${APP_NAME} zu helfen? Der Absturzbericht enthält keine persönlichen Daten aus Ihrem ${SERVICE_NAME}.

Wenn Sie auf „JA“ klicken, werden Sie zum Absturzbericht weitergeleitet. Bitte senden Sie uns die Datei mit der Endung „.dmp“ per E-Mail an &lt;a href=&quot;mailto:${CRASH_REPORT_EMAIL}?subject=Crash%20Dump%20Report&quot;&gt;${CRASH_REPORT_EMAIL}&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
</context>
<context>
    <name>CreateViewEditPasswordDialog</name>
    <message>
        <source>Add password</source>
        <translation>Passwort hinzufügen</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Suggest</source>
        <translation>Vorschlagen</translation>
    </message>
    <message>
        <source>Web Address</source>
        <translation>Webadresse</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Safe</source>
        <translation>Safe</translation>
    </message>
    <message>
        <source>safeName</source>
        <translation>safeName</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>dummyCategoryViewLabel</source>
        <translation>dummyCategoryViewLabel</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>[errortext]</source>
        <translation>[errortext]</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save and add more</source>
        <translation>Speichern und weitere hinzufügen</translation>
    </message>
    <message>
        <source>Password Entry</source>
        <translation>Passworteintrag</translation>
    </message>
    <message>
        <source>Edit password</source>
        <translation>Passwort bearbeiten</translation>
    </message>
    <message>
        <source>truncated</source>
        <translation>gekürzt</translation>
    </message>
    <message>
        <source>The maximum number of characters for %1 field is %2.</source>
        <translation>Das Feld %1 darf höchstens %2 Zeichen enthalten.</translation>
    </message>
    <message>
        <source>Please at least set the title.</source>
        <translation>Bitte geben Sie mindestens einen Titel ein.</translation>
    </message>
    <message>
        <source>Copied to clipboard</source>
        <translation>In die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Opening Web Address in browser</source>
        <translation>Webadresse wird im Browser geöffnet</translation>
    </message>
    <message>
        <source>Most used usernames:</source>
        <translation>Meistverwendete Benutzernamen:</translation>
    </message>
    <message>
        <source>Password could not be saved</source>
        <translation>Das Passwort konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Password could not be edited</source>
        <translation>Das Passwort konnte nicht geändert werden</translation>
    </message>
    <message>
        <source>New category</source>
        <translation>Neue Kategorie</translation>
    </message>
    <message>
        <source>Please enter the new category name:</source>
        <translation>Bitte geben Sie den Namen der neuen Kategorie ein:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Invalid name</source>
        <translation>Ungültiger Name</translation>
    </message>
    <message>
        <source>Invalid Category Name</source>
        <translation>Ungültiger Kategoriename</translation>
    </message>
    <message>
        <source>The special characters (\ / : ? &lt; &gt; | * &quot;) are not permitted.</source>
        <translation>Die Sonderzeichen (\ / : ? &lt; &gt; | * &quot;) sind nicht erlaubt.</translation>
    </message>
    <message>
        <source>A category with this name already exists.</source>
        <translation>Eine Kategorie mit diesem Namen ist bereits vorhanden.</translation>
    </message>
    <message>
        <source>The maximum number of characters is %2.</source>
        <translation>Es sind höchstens %2 Zeichen erlaubt.</translation>
    </message>
</context>
<context>
    <name>DataInheritanceDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>DataInheritanceView</name>
    <message>
        <source>StackedWidget</source>
        <translation>Datenvererbung</translation>
    </message>
    <message>
        <source>Inheritance process initiated</source>
        <translation>Vererbungsprozess eingeleitet</translation>
    </message>
    <message>
        <source>Your data transfer will begin in:</source>
        <translation>Ihre Datenübertragung beginnt in:</translation>
    </message>
    <message>
        <source>Someone has entered the activation code for the data inheritance.
This has activated the data inheritance process for your account.</source>
        <translation>Jemand hat den Aktivierungscode für die Datenvererbung eingegeben.
Dadurch wurde der Vererbungsprozess für Ihr Konto aktiviert.</translation>
    </message>
    <message>
        <source>Stop inheritance process</source>
        <translation>Vererbungsprozess stoppen</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The data inheritance will be deactivated and no data&lt;br/&gt;will be shared. &lt;b&gt;&amp;nbsp;Your account will remain active. &lt;/b&gt;&lt;br/&gt;You will be redirected to your account.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Die Datenvererbung wird deaktiviert und es werden keine Daten&lt;br/&gt;weitergegeben. &lt;b&gt;&amp;nbsp;Ihr Konto bleibt aktiv. &lt;/b&gt;&lt;br/&gt;Sie werden zu Ihrem Konto weitergeleitet.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Continue inheritance process</source>
        <translation>Vererbungsprozess fortsetzen</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;You will be logged out.&lt;/p&gt;&lt;p&gt;You can stop the inheritance process at any time within the blocking period. &lt;br/&gt;When the blocking period has expired, the data and passwords will be passed&lt;br/&gt;on according to your inheritance plan and &lt;b&gt;your account will be locked.&lt;/b&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;
</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Sie werden abgemeldet.&lt;/p&gt;&lt;p&gt;Sie können den Vererbungsprozess jederzeit innerhalb der Sperrfrist stoppen. &lt;br/&gt;Nach Ablauf der Sperrfrist werden die Daten und Passwörter gemäß&lt;br/&gt;Ihrem Vererbungsplan weitergegeben und &lt;b&gt;Ihr Konto wird gesperrt.&lt;/b&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;
</translation>
    </message>
    <message>
        <source>Do you really want to stop the inheritance process?</source>
        <translation>Möchten Sie den Vererbungsprozess wirklich stoppen?</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;You will be logged out.&lt;/p&gt;&lt;p&gt;You can stop the inheritance process at any time within the blocking period. When the blocking period has expired, the data and passwords will be passed on according to your inheritance plan and &lt;b&gt;your account will be locked.&lt;/b&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;
</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Sie werden abgemeldet.&lt;/p&gt;&lt;p&gt;Sie können den Vererbungsprozess jederzeit innerhalb der Sperrfrist stoppen. Nach Ablauf der Sperrfrist werden die Daten und Passwörter gemäß Ihrem Vererbungsplan weitergegeben und &lt;b&gt;Ihr Konto wird gesperrt.&lt;/b&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;
</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The data inheritance will be deactivated and no data will be shared. &lt;b&gt;&lt;br/&gt;&amp;nbsp;Your account will remain active. &lt;/b&gt;&lt;br/&gt;&lt;br/&gt;You will be redirected to your account.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Die Datenvererbung wird deaktiviert und es werden keine Daten weitergegeben. &lt;b&gt;&lt;br/&gt;&amp;nbsp;Ihr Konto bleibt aktiv. &lt;/b&gt;&lt;br/&gt;&lt;br/&gt;Sie werden zu Ihrem Konto weitergeleitet.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>%1 d, %2 h and %3 min</source>
        <translation>%1 T, %2 Std. und %3 Min.</translation>
    </message>
    <message>
        <source>Do you really want to continue the inheritance process?</source>
        <translation>Möchten Sie den Vererbungsprozess wirklich fortsetzen?</translation>
    </message>
</context>
<context>
    <name>DebugDialog</name>
    <message>
        <source>Debug Settings</source>
        <translation>Debug-Einstellungen</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Log Level:</source>
        <translation>Protokollstufe:</translation>
    </message>
    <message>
        <source>Log File:</source>
        <translation>Protokolldatei:</translation>
    </message>
    <message>
        <source>Show Location</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Log Dialog</source>
        <translation>Protokollfenster</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Communication</source>
        <translation>Kommunikation</translation>
    </message>
    <message>
        <source>Log Traffic</source>
        <translation>Details loggen</translation>
    </message>
    <message>
        <source>Log the network traffic in detail.</source>
        <translation>Die Kommunikation mit dem Server detailliert loggen.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>DeepLinkCopyFrame</name>
    <message>
        <source>Copy link</source>
        <translation>Link kopieren</translation>
    </message>
    <message>
        <source>Download file from the team safe</source>
        <translation>Datei aus dem Team-Safe herunterladen</translation>
    </message>
    <message>
        <source>The team safe opens and the file starts to download.</source>
        <translation>Der Team-Safe öffnet sich und der Download der Datei beginnt.</translation>
    </message>
    <message>
        <source>Display file in the team safe</source>
        <translation>Datei im Team-Safe anzeigen</translation>
    </message>
    <message>
        <source>The selected file is highlighted in the team safe.</source>
        <translation>Die ausgewählte Datei wird im Team-Safe hervorgehoben.</translation>
    </message>
    <message>
        <source>Open file in file viewer</source>
        <translation>Datei in der Dateivorschau öffnen</translation>
    </message>
    <message>
        <source>The selected file will be opened in the file viewer.</source>
        <translation>Die ausgewählte Datei wird in der Dateivorschau geöffnet.</translation>
    </message>
    <message>
        <source>Download folder from the team safe</source>
        <translation>Ordner aus dem Team-Safe herunterladen</translation>
    </message>
    <message>
        <source>The team safe opens and the folder starts to download.</source>
        <translation>Der Team-Safe öffnet sich und der Download des Ordners beginnt.</translation>
    </message>
    <message>
        <source>Display folder in the team safe</source>
        <translation>Ordner im Team-Safe anzeigen</translation>
    </message>
    <message>
        <source>The selected folder is highlighted in the team safe.</source>
        <translation>Der ausgewählte Ordner wird im Team-Safe hervorgehoben.</translation>
    </message>
</context>
<context>
    <name>DeepLinkDialog</name>
    <message>
        <source>Share link</source>
        <translation>Link teilen</translation>
    </message>
    <message>
        <source>Click on the &quot;Copy link&quot; button to copy the link to the clipboard.</source>
        <translation>Klicken Sie auf die Schaltfläche „Link kopieren“, um den Link in die Zwischenablage zu kopieren.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Link copied to clipboard</source>
        <translation>Link in Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Selected file: %1</source>
        <translation>Ausgewählte Datei: %1</translation>
    </message>
    <message>
        <source>Selected folder: %1</source>
        <translation>Ausgewählter Ordner: %1</translation>
    </message>
    <message>
        <source>You can send a link to members of this team safe.</source>
        <translation>Sie können einen Link an Mitglieder dieses Team-Safes senden.</translation>
    </message>
    <message>
        <source>Clicking the created link will lead the team safe member directly to the desired file.</source>
        <translation>Ein Klick auf den erstellten Link führt das Mitglied des Team-Safes direkt zur gewünschten Datei.</translation>
    </message>
    <message>
        <source>Clicking the created link will lead the team safe member directly to the desired folder.</source>
        <translation>Ein Klick auf den erstellten Link führt das Mitglied des Team-Safes direkt zum gewünschten Ordner.</translation>
    </message>
</context>
<context>
    <name>DeepLinks</name>
    <message>
        <source>Share link</source>
        <translation>Link teilen</translation>
    </message>
    <message>
        <source>Share ${APP_NAME} Link</source>
        <translation>${APP_NAME} Link teilen</translation>
    </message>
    <message>
        <source>## Link cannot be shared via ${APP_NAME}&lt;br /&gt;&lt;br /&gt;The selected file is located in a folder that is not synchronized&lt;br /&gt;with team safe.&lt;br /&gt;&lt;br /&gt;Copy the file to a team safe folder and synchronize it.&lt;br /&gt;Then share the file by right-clicking on &amp;quot;Share ${APP_NAME} Link&amp;quot;.</source>
        <translation>## Link kann nicht über ${APP_NAME} geteilt werden&lt;br /&gt;&lt;br /&gt;Die ausgewählte Datei liegt in einem Ordner, der nicht&lt;br /&gt;mit einem Team-Safe synchronisiert wird.&lt;br /&gt;&lt;br /&gt;Kopieren Sie die Datei in einen Team-Safe-Ordner und synchronisieren Sie sie.&lt;br /&gt;Teilen Sie die Datei dann per Rechtsklick auf „${APP_NAME} Link teilen“.</translation>
    </message>
    <message>
        <source>## Link cannot be shared via ${APP_NAME}&lt;br /&gt;&lt;br /&gt;The selected folder is located in a folder that is not synchronized&lt;br /&gt;with team safe.&lt;br /&gt;&lt;br /&gt;Copy the folder to a team safe folder and synchronize it.&lt;br /&gt;Then share the folder by right-clicking on &amp;quot;Share ${APP_NAME} Link&amp;quot;.</source>
        <translation>## Link kann nicht über ${APP_NAME} geteilt werden&lt;br /&gt;&lt;br /&gt;Der ausgewählte Ordner liegt in einem Ordner, der nicht&lt;br /&gt;mit einem Team-Safe synchronisiert wird.&lt;br /&gt;&lt;br /&gt;Kopieren Sie den Ordner in einen Team-Safe-Ordner und synchronisieren Sie ihn.&lt;br /&gt;Teilen Sie den Ordner dann per Rechtsklick auf „${APP_NAME} Link teilen“.</translation>
    </message>
    <message>
        <source>## Changes have not yet been synchronized&lt;br /&gt;&lt;br /&gt;To create a link for the selected file, this file must be synchronized with team safe.&lt;br /&gt;&lt;br /&gt;Then share the file by right-clicking on &amp;quot;Share ${APP_NAME} Link&amp;quot;.</source>
        <translation>## Änderungen wurden noch nicht synchronisiert&lt;br /&gt;&lt;br /&gt;Um einen Link für die ausgewählte Datei zu erstellen, muss diese Datei mit dem Team-Safe synchronisiert sein.&lt;br /&gt;&lt;br /&gt;Teilen Sie die Datei dann per Rechtsklick auf „${APP_NAME} Link teilen“.</translation>
    </message>
    <message>
        <source>## File has not yet been synchronized with team safe&lt;br /&gt;&lt;br /&gt;To create a link for the selected file, this file must be synchronized with team safe.&lt;br /&gt;&lt;br /&gt;Then share the file by right-clicking on &amp;quot;Share ${APP_NAME} Link&amp;quot;.</source>
        <translation>## Die Datei wurde noch nicht mit dem Team-Safe synchronisiert&lt;br /&gt;&lt;br /&gt;Um einen Link für die ausgewählte Datei zu erstellen, muss diese Datei mit dem Team-Safe synchronisiert sein.&lt;br /&gt;&lt;br /&gt;Teilen Sie die Datei dann per Rechtsklick auf „${APP_NAME} Link teilen“.</translation>
    </message>
    <message>
        <source>## Folder has not yet been synchronized with team safe&lt;br /&gt;&lt;br /&gt;To create a link for the selected folder, this folder must be synchronized with team safe.&lt;br /&gt;&lt;br /&gt;Then share the folder by right-clicking on &amp;quot;Share ${APP_NAME} Link&amp;quot;.</source>
        <translation>## Der Ordner wurde noch nicht mit dem Team-Safe synchronisiert&lt;br /&gt;&lt;br /&gt;Um einen Link für den ausgewählten Ordner zu erstellen, muss dieser Ordner mit dem Team-Safe synchronisiert sein.&lt;br /&gt;&lt;br /&gt;Teilen Sie den Ordner dann per Rechtsklick auf „${APP_NAME} Link teilen“.</translation>
    </message>
    <message>
        <source>## Access to team safe not possible&lt;br /&gt;&lt;br /&gt;Please contact the team safe administrator.</source>
        <translation>## Zugriff auf den Team-Safe nicht möglich&lt;br /&gt;&lt;br /&gt;Bitte wenden Sie sich an die Administration des Team-Safes.</translation>
    </message>
    <message>
        <source>## Connection to the server cannot be established&lt;br /&gt;&lt;br /&gt;Please try again at a later date.</source>
        <translation>## Die Verbindung zum Server kann nicht hergestellt werden&lt;br /&gt;&lt;br /&gt;Bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>## File was modified or deleted on the server&lt;br /&gt;&lt;br /&gt;The selected file is located in a folder that is not synchronized with team safe.&lt;br /&gt;&lt;br /&gt;Then share the file by right-clicking on &amp;quot;Share ${APP_NAME} Link&amp;quot;.</source>
        <translation>## Die Datei wurde auf dem Server geändert oder gelöscht&lt;br /&gt;&lt;br /&gt;Die ausgewählte Datei liegt in einem Ordner, der nicht mit dem Team-Safe synchronisiert wird.&lt;br /&gt;&lt;br /&gt;Teilen Sie die Datei dann per Rechtsklick auf „${APP_NAME} Link teilen“.</translation>
    </message>
    <message>
        <source>## Folder was modified or deleted on the server&lt;br /&gt;&lt;br /&gt;To create a link for the selected folder, this folder must be synchronized with team safe.&lt;br /&gt;&lt;br /&gt;Then share the folder by right-clicking on &amp;quot;Share ${APP_NAME} Link&amp;quot;.</source>
        <translation>## Der Ordner wurde auf dem Server geändert oder gelöscht&lt;br /&gt;&lt;br /&gt;Um einen Link für den ausgewählten Ordner zu erstellen, muss dieser Ordner mit dem Team-Safe synchronisiert sein.&lt;br /&gt;&lt;br /&gt;Teilen Sie den Ordner dann per Rechtsklick auf „${APP_NAME} Link teilen“.</translation>
    </message>
</context>
<context>
    <name>DirectoryPathView</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Show directory path</source>
        <translation>Dateipfad anzeigen</translation>
    </message>
</context>
<context>
    <name>DravoApplication</name>
    <message>
        <source>The web proxy server '%1' (port: %2 type: %3) requires authentication.</source>
        <translation>Der Web-Proxy-Server „%1“ (Port: %2 Typ: %3) erfordert eine Authentifizierung.</translation>
    </message>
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
        <translation>(aktuell: „%1“, erwartet: „%2“)</translation>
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
        <translation>In Ihrem ${SERVICE_NAME} „%1“ ist nicht genügend freier Speicherplatz vorhanden.</translation>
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
        <translation>&lt;p&gt;&lt;b&gt;Wenn Sie mit dieser Synchronisation fortfahren, löschen Sie %1 der Dateien in Ihrem Online-Safe „%2“. Das kann passieren, wenn Sie diese Dateien versehentlich auf Ihrem Computer gelöscht oder aus dem lokalen Ordner verschoben haben.&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Möchten Sie die Synchronisation für Ihren Online-Safe „%2“ wirklich fortsetzen?&lt;/p&gt;</translation>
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
    <message>
        <source>${APP_NAME} already running</source>
        <translation>${APP_NAME} läuft bereits</translation>
    </message>
    <message>
        <source>Another instance of ${APP_NAME} is run by another user.&lt;br /&gt;Only one instance is allowed to run at the same time.&lt;br /&gt;Please quit the other instance.</source>
        <translation>Eine andere Instanz von ${APP_NAME} wird von einem anderen Benutzer ausgeführt.&lt;br /&gt;Es darf nur eine Instanz gleichzeitig laufen.&lt;br /&gt;Bitte beenden Sie die andere Instanz.</translation>
    </message>
    <message>
        <source>${URL_QUOTA_EXCEEDED}</source>
        <translation>${URL_QUOTA_EXCEEDED}</translation>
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
    <name>FilesafeRI</name>
    <message>
        <source>%1/~$$%2_XXXXXX.${APP_NAME_INTERNAL}</source>
        <translation>%1/~$$%2_XXXXXX.${APP_NAME_INTERNAL}</translation>
    </message>
</context>
<context>
    <name>FileSyncSettingsView</name>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>File Safe:</source>
        <translation>Datei-Safe:</translation>
    </message>
    <message>
        <source>Role:</source>
        <translation>Rolle:</translation>
    </message>
    <message>
        <source>Folder in Safe:</source>
        <translation>Ordner im Safe:</translation>
    </message>
    <message>
        <source>Local Folder:</source>
        <translation>Lokaler Ordner:</translation>
    </message>
    <message>
        <source>Local encryption:</source>
        <translation>Lokale Verschlüsselung:</translation>
    </message>
    <message>
        <source>Autom. Synchronization:</source>
        <translation>Autom. Synchronisation:</translation>
    </message>
    <message>
        <source>Add a folder to the list of folders to be synchronized</source>
        <translation>Einen Ordner zur Liste der zu synchronisierenden Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Don&apos;t synchronize the selected folder anymore</source>
        <translation>Den ausgewählten Ordner nicht mehr synchronisieren</translation>
    </message>
    <message>
        <source>Synchronized Folders</source>
        <translation>Synchronisierte Ordner</translation>
    </message>
    <message>
        <source>Show &apos;%1&apos; in Explorer</source>
        <translation>„%1“ im Explorer anzeigen</translation>
    </message>
    <message>
        <source>Show in Explorer</source>
        <translation>Im Explorer anzeigen</translation>
    </message>
    <message>
        <source>Show &apos;%1&apos; in Finder</source>
        <translation>„%1“ im Finder anzeigen</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>Im Finder anzeigen</translation>
    </message>
    <message>
        <source>Show &apos;%1&apos; in File Manager</source>
        <translation>„%1“ im Dateimanager anzeigen</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Im Dateimanager anzeigen</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Synchronisieren</translation>
    </message>
    <message>
        <source>Cancel Sync</source>
        <translation>Synchronisation abbrechen</translation>
    </message>
    <message>
        <source>Add sync folder</source>
        <translation>Synchronisierten Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Remove sync folder</source>
        <translation>Synchronisierten Ordner entfernen</translation>
    </message>
    <message>
        <source>Activation and deactivation of local encryption</source>
        <translation>Aktivierung und Deaktivierung der lokalen Verschlüsselung</translation>
    </message>
    <message>
        <source>Activation and deactivation of automatic synchronization</source>
        <translation>Aktivierung und Deaktivierung der automatischen Synchronisation</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Synchronization started.</source>
        <translation>Synchronisation gestartet.</translation>
    </message>
    <message>
        <source>Do you want to remove:  
%1  
from the list of synchronized folders?&lt;br /&gt;The encrypted folder will be deleted from your computer.&lt;br /&gt;If you want to keep a copy, please click &quot;Cancel&quot; and copy&lt;br /&gt;it to a different folder first.  
Do you want to continue?</source>
        <translation>Möchten Sie:  
%1  
aus der Liste der synchronisierten Ordner entfernen?&lt;br /&gt;Der verschlüsselte Ordner wird von Ihrem Computer gelöscht.&lt;br /&gt;Wenn Sie eine Kopie behalten möchten, klicken Sie auf „Abbrechen“ und kopieren&lt;br /&gt;Sie ihn zuerst in einen anderen Ordner.  
Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Do you want to remove:  
%1  
from the list of synchronized folders?&lt;br /&gt;The content of the folder will not be deleted.&lt;br/&gt;The folder will simply be removed from synchronization.</source>
        <translation>Möchten Sie:  
%1  
aus der Liste der synchronisierten Ordner entfernen?&lt;br /&gt;Der Inhalt des Ordners wird nicht gelöscht.&lt;br/&gt;Der Ordner wird lediglich nicht mehr synchronisiert.</translation>
    </message>
    <message>
        <source>Remove synchronized folder</source>
        <translation>Synchronisierten Ordner entfernen</translation>
    </message>
    <message>
        <source>Unable to remove sync folder</source>
        <translation>Synchronisierter Ordner konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>The folder  
%1  
couldn&apos;t be removed!&lt;br /&gt;&lt;br /&gt;Please try again</source>
        <translation>Der Ordner  
%1  
konnte nicht entfernt werden!&lt;br /&gt;&lt;br /&gt;Bitte versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Unable to change automatic synchronization</source>
        <translation>Automatische Synchronisation konnte nicht geändert werden</translation>
    </message>
    <message>
        <source>The change couldn&apos;t be saved!&lt;br /&gt;&lt;br /&gt;Please try again</source>
        <translation>Die Änderung konnte nicht gespeichert werden!&lt;br /&gt;&lt;br /&gt;Bitte versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Deactivation of local encryption</source>
        <translation>Deaktivierung der lokalen Verschlüsselung</translation>
    </message>
    <message>
        <source>The change could not be applied</source>
        <translation>Die Änderung konnte nicht übernommen werden</translation>
    </message>
    <message>
        <source>Please close:&lt;br /&gt;&lt;br /&gt;*%1*&lt;br /&gt;&lt;br /&gt;first and then deactivate local encryption.</source>
        <translation>Bitte schließen Sie zuerst:&lt;br /&gt;&lt;br /&gt;*%1*&lt;br /&gt;&lt;br /&gt;und deaktivieren Sie dann die lokale Verschlüsselung.</translation>
    </message>
    <message>
        <source>Please close:&lt;br /&gt;&lt;br /&gt;*%1*&lt;br /&gt;&lt;br /&gt;first and then activate local encryption.</source>
        <translation>Bitte schließen Sie zuerst:&lt;br /&gt;&lt;br /&gt;*%1*&lt;br /&gt;&lt;br /&gt;und aktivieren Sie dann die lokale Verschlüsselung.</translation>
    </message>
    <message>
        <source>Activation of local encryption</source>
        <translation>Aktivierung der lokalen Verschlüsselung</translation>
    </message>
    <message>
        <source>- Close all documents stored in the safe.</source>
        <translation>- Schließen Sie alle im Safe gespeicherten Dokumente.</translation>
    </message>
    <message>
        <source>- The duration of local encryption activation or deactivation&lt;br /&gt;depends on the number and size of the files.&lt;br /&gt;This can take some time.</source>
        <translation>- Die Dauer der Aktivierung oder Deaktivierung der lokalen Verschlüsselung&lt;br /&gt;hängt von der Anzahl und Größe der Dateien ab.&lt;br /&gt;Dies kann einige Zeit dauern.</translation>
    </message>
    <message>
        <source>- Local encryption must be activated or deactivated separately&lt;br /&gt;for each individual safe.</source>
        <translation>- Die lokale Verschlüsselung muss für jeden einzelnen Safe&lt;br /&gt;separat aktiviert oder deaktiviert werden.</translation>
    </message>
    <message>
        <source>- For more information, please see our &lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;FAQs&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>- Weitere Informationen finden Sie in unseren &lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;FAQs&lt;/span&gt;&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>If automatic synchronization is activated,&amp;nbsp;the files in the respective safe&lt;br/&gt;will be synchronized at regular intervals between your computer and&lt;br/&gt;the ${APP_NAME}.&amp;nbsp;You can set the interval&lt;br/&gt;for this in the settings of the desktop app.</source>
        <translation>Wenn die automatische Synchronisation aktiviert ist,&amp;nbsp;werden die Dateien im jeweiligen Safe&lt;br/&gt;in regelmäßigen Abständen zwischen Ihrem Computer und&lt;br/&gt;der ${APP_NAME} synchronisiert.&amp;nbsp;Das Intervall können Sie&lt;br/&gt;in den Einstellungen der Desktop-App festlegen.</translation>
    </message>
</context>
<context>
    <name>FilterWidget</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Time period</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>and</source>
        <translation>und</translation>
    </message>
    <message>
        <source>dd/MM/yyyy hh:mm</source>
        <translation>dd.MM.yyyy hh:mm</translation>
    </message>
    <message>
        <source>Remove this filter</source>
        <translation>Diesen Filter entfernen</translation>
    </message>
    <message>
        <source>Add filter</source>
        <translation>Filter hinzufügen</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>last hour</source>
        <translation>letzte Stunde</translation>
    </message>
    <message>
        <source>today</source>
        <translation>heute</translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>gestern</translation>
    </message>
    <message>
        <source>this week</source>
        <translation>diese Woche</translation>
    </message>
    <message>
        <source>last week</source>
        <translation>letzte Woche</translation>
    </message>
    <message>
        <source>this month</source>
        <translation>dieser Monat</translation>
    </message>
    <message>
        <source>last month</source>
        <translation>letzter Monat</translation>
    </message>
    <message>
        <source>is</source>
        <translation>ist</translation>
    </message>
    <message>
        <source>is between</source>
        <translation>liegt zwischen</translation>
    </message>
    <message>
        <source>is not</source>
        <translation>ist nicht</translation>
    </message>
    <message>
        <source>not</source>
        <translation>nicht</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Delete local file</source>
        <translation>Lokale Datei löschen</translation>
    </message>
    <message>
        <source>Delete remote file</source>
        <translation>Entfernte Datei löschen</translation>
    </message>
    <message>
        <source>Create local folder</source>
        <translation>Lokalen Ordner erstellen</translation>
    </message>
    <message>
        <source>Create remote folder</source>
        <translation>Entfernten Ordner erstellen</translation>
    </message>
    <message>
        <source>Delete local folder</source>
        <translation>Lokalen Ordner löschen</translation>
    </message>
    <message>
        <source>Delete remote folder</source>
        <translation>Entfernten Ordner löschen</translation>
    </message>
    <message>
        <source>Backup then download</source>
        <translation>Sichern und herunterladen</translation>
    </message>
    <message>
        <source>Move local file</source>
        <translation>Lokale Datei verschieben</translation>
    </message>
    <message>
        <source>Move remote file</source>
        <translation>Entfernte Datei verschieben</translation>
    </message>
    <message>
        <source>Move local folder</source>
        <translation>Lokalen Ordner verschieben</translation>
    </message>
    <message>
        <source>Move remote folder</source>
        <translation>Entfernten Ordner verschieben</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Undefiniert</translation>
    </message>
    <message>
        <source>Resolve</source>
        <translation>Auflösen</translation>
    </message>
</context>
<context>
    <name>ForgetCredentialsConfirmationDialog</name>
    <message>
        <source>Confirm action</source>
        <translation>Aktion bestätigen</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Do you want to reset the ${SERVICE_NAME} settings?&lt;/b&gt;&lt;/p&gt;

&lt;p&gt;Your files and passwords will no longer be synchronised.
Additionally, all information regarding your ${SERVICE_NAME} account on this device will be deleted.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Möchten Sie die ${SERVICE_NAME}-Einstellungen zurücksetzen?&lt;/b&gt;&lt;/p&gt;

&lt;p&gt;Die Synchronisation Ihrer Dateien und Passwörter wird beendet.
Zudem werden sämtliche Informationen zu Ihrem ${SERVICE_NAME}-Konto auf diesem Gerät gelöscht.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Delete files and passwords on this device.
Your data is still available in your ${SERVICE_NAME} online.</source>
        <translation>Dateien und Passwörter auf diesem Gerät löschen. Ihre Daten
bleiben weiterhin in Ihrem ${SERVICE_NAME} online verfügbar.</translation>
    </message>
</context>
<context>
    <name>GlobalActions</name>
    <message>
        <source>Remove profile data</source>
        <translation>Profildaten entfernen</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Sync All</source>
        <translation>Alle synchronisieren</translation>
    </message>
    <message>
        <source>Cancel Sync</source>
        <translation>Synchronisation abbrechen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>File Sync Activities</source>
        <translation>Aktivitäten der Dateisynchronisation</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Protokoll anzeigen</translation>
    </message>
    <message>
        <source>Reset ${SERVICE_NAME} settings</source>
        <translation>${SERVICE_NAME}-Einstellungen zurücksetzen</translation>
    </message>
    <message>
        <source>Frequently Asked Questions (FAQ)</source>
        <translation>Häufig gestellte Fragen (FAQ)</translation>
    </message>
    <message>
        <source>Terms and Conditions</source>
        <translation>Allgemeine Geschäftsbedingungen</translation>
    </message>
    <message>
        <source>Data protection notes</source>
        <translation>Datenschutzhinweise</translation>
    </message>
    <message>
        <source>About ${APP_NAME}</source>
        <translation>Über ${APP_NAME}</translation>
    </message>
    <message>
        <source>${APP_NAME} ${APP_VERSION} ${APP_DEVSTAGE}</source>
        <translation>${APP_NAME} ${APP_VERSION} ${APP_DEVSTAGE}</translation>
    </message>
    <message>
        <source>Quit ${APP_NAME}</source>
        <translation>${APP_NAME} beenden</translation>
    </message>
    <message>
        <source>Password Safe</source>
        <translation>Passwort-Safe</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Syncing ...</source>
        <translation>Synchronisiere ...</translation>
    </message>
    <message>
        <source>Do you really want to proceed?</source>
        <translation>Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <source>Logout?</source>
        <translation>Abmelden?</translation>
    </message>
    <message>
        <source>Logout will interrupt the synchronization process.</source>
        <translation>Die Abmeldung unterbricht die Synchronisation.</translation>
    </message>
    <message>
        <source>Quit?</source>
        <translation>Beenden?</translation>
    </message>
    <message>
        <source>Quitting will interrupt the synchronization process.</source>
        <translation>Das Beenden unterbricht die Synchronisation.</translation>
    </message>
    <message>
        <source>Logout failed</source>
        <translation>Abmelden fehlgeschlagen</translation>
    </message>
    <message>
        <source>Please close:&lt;br /&gt;&lt;br /&gt;**%1**&lt;br /&gt;&lt;br /&gt;first and then log off from the ${APP_NAME}.</source>
        <translation>Bitte schließen Sie zuerst:&lt;br /&gt;&lt;br /&gt;**%1**&lt;br /&gt;&lt;br /&gt;und melden Sie sich dann von der ${APP_NAME} ab.</translation>
    </message>
    <message>
        <source>Exiting failed</source>
        <translation>Beenden fehlgeschlagen</translation>
    </message>
    <message>
        <source>Please close:&lt;br /&gt;&lt;br /&gt;**%1**&lt;br /&gt;&lt;br /&gt;first and then select &quot;Quit ${EXECUTABLE_NAME}&quot;.</source>
        <translation>Bitte schließen Sie zuerst:&lt;br /&gt;&lt;br /&gt;**%1**&lt;br /&gt;&lt;br /&gt;und wählen Sie dann „${EXECUTABLE_NAME} beenden“.</translation>
    </message>
    <message>
        <source>No update available</source>
        <translation>Kein Update verfügbar</translation>
    </message>
    <message>
        <source>You are already using the latest version of the desktop app.</source>
        <translation>Sie verwenden bereits die neueste Version der Desktop-App.</translation>
    </message>
    <message>
        <source>Synchronisation successful</source>
        <translation>Synchronisation erfolgreich</translation>
    </message>
    <message>
        <source>Synchronisation finished with </source>
        <translation>Synchronisation beendet mit </translation>
    </message>
    <message>
        <source>1 error</source>
        <translation>1 Fehler</translation>
    </message>
    <message>
        <source>%1 errors</source>
        <translation>%1 Fehlern</translation>
    </message>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>1 warning</source>
        <translation>1 Warnung</translation>
    </message>
    <message>
        <source>%1 warnings</source>
        <translation>%1 Warnungen</translation>
    </message>
    <message numerus="yes">
        <source>%n change(s) in your ${SERVICE_NAME}</source>
        <translation>
            <numerusform>%n Änderung in Ihrem ${SERVICE_NAME}</numerusform>
            <numerusform>%n Änderungen in Ihrem ${SERVICE_NAME}</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KeptFilesNotice</name>
    <message numerus="yes">
        <source>%n file(s) were kept because they are not in your online safe:</source>
        <translation>
            <numerusform>%n Datei wurde behalten, weil sie nicht in Ihrem Online-Safe liegt:</numerusform>
            <numerusform>%n Dateien wurden behalten, weil sie nicht in Ihrem Online-Safe liegen:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>Files kept on this device</source>
        <translation>Auf diesem Gerät behaltene Dateien</translation>
    </message>
</context>
<context>
    <name>LineEditWithCapslockIndicator</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Caps Lock is on</source>
        <translation>Feststelltaste/Caps Lock ist aktiviert</translation>
    </message>
</context>
<context>
    <name>LocalFolderView</name>
    <message>
        <source>Change local folder...</source>
        <translation>Lokalen Ordner ändern...</translation>
    </message>
    <message>
        <source>Select your local ${APP_NAME} folder</source>
        <translation>Lokalen ${APP_NAME}-Ordner wählen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The selected folder cannot be used as a safe folder.  
Please choose a different folder.</source>
        <translation>Der gewählte Ordner kann nicht als Safe-Ordner verwendet werden.  
Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Duplicate local folder</source>
        <translation>Doppelter lokaler Ordner</translation>
    </message>
    <message>
        <source>You cannot use the same local folder for multiple filesafes. &lt;br /&gt;Please choose a different folder.</source>
        <translation>Sie können denselben lokalen Ordner nicht für mehrere Datei-Safes verwenden. &lt;br /&gt;Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Already synchronized folder</source>
        <translation>Bereits synchronisierter Ordner</translation>
    </message>
    <message>
        <source>The selected folder '%1' is already&lt;br /&gt;synchronized by another filesafe.&lt;br /&gt;Please choose a different folder.</source>
        <translation>Der gewählte Ordner „%1“ wird bereits&lt;br /&gt;von einem anderen Datei-Safe synchronisiert.&lt;br /&gt;Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
</context>
<context>
    <name>LockedOverlayForm</name>
    <message>
        <source>Enter your password to unlock</source>
        <translation>Geben Sie zum Entsperren Ihr Passwort ein</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>The password entered is incorrect.</source>
        <translation>Das eingegebene Passwort ist falsch.</translation>
    </message>
    <message>
        <source>Please try again.</source>
        <translation>Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Sorry, this didn't work.</source>
        <translation>Das hat leider nicht geklappt.</translation>
    </message>
    <message>
        <source>Unlock with password</source>
        <translation>Mit Passwort entsperren</translation>
    </message>
    <message>
        <source>Sorry, this didn't work. Please try again.</source>
        <translation>Das hat leider nicht geklappt. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Unlock with %1 is currently not possible.</source>
        <translation>Entsperren mit %1 ist zurzeit nicht möglich.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Unlock with %1&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;Please use %1&lt;br/&gt;to unlock the Password Safe.</source>
        <translation>&lt;b&gt;Mit %1 entsperren&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;Bitte nutzen Sie Ihren %1,&lt;br/&gt;um den Passwort-Safe zu entsperren.</translation>
    </message>
    <message>
        <source>Unlock with %1</source>
        <translation>Mit %1 entsperren</translation>
    </message>
    <message>
        <source>Please try again in </source>
        <translation>Bitte versuchen Sie es in </translation>
    </message>
    <message>
        <source> or unlock the password safe with your password.</source>
        <translation> erneut oder entsperren Sie den Passwort-Safe mit Ihrem Passwort.</translation>
    </message>
</context>
<context>
    <name>LogDialog</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Failed to read log file:&lt;br /&gt;&lt;br /&gt;%1</source>
        <translation>Die Protokolldatei konnte nicht gelesen werden:&lt;br /&gt;&lt;br /&gt;%1</translation>
    </message>
    <message>
        <source>Show Log File</source>
        <translation>Protokolldatei anzeigen</translation>
    </message>
    <message>
        <source>Clear Log</source>
        <translation>Protokoll leeren</translation>
    </message>
    <message>
        <source>Log Level:</source>
        <translation>Protokollstufe:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Detailed</source>
        <translation>Detailliert</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>LoginChecklist</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Initialization</source>
        <translation>Initialisierung</translation>
    </message>
    <message>
        <source>Connection to server</source>
        <translation>Verbindung zum Server</translation>
    </message>
    <message>
        <source>Username and password</source>
        <translation>Benutzername und Passwort</translation>
    </message>
    <message>
        <source>2-factor authentication (Tandrel)</source>
        <translation>2-Faktor-Authentifizierung (Tandrel)</translation>
    </message>
    <message>
        <source>Login successful</source>
        <translation>Login erfolgreich</translation>
    </message>
</context>
<context>
    <name>LoginCommandView</name>
    <message>
        <source>Login with TouchID</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Create New Account</source>
        <translation>Neues Konto erstellen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>	Go to download</source>
        <translation>	Zum Download</translation>
    </message>
    <message>
        <source>${URL_HELP}</source>
        <translation>${URL_HELP}</translation>
    </message>
    <message>
        <source>${URL_REGISTER}</source>
        <translation>${URL_REGISTER}</translation>
    </message>
    <message>
        <source>${URL_DOWNLOAD}</source>
        <translation>${URL_DOWNLOAD}</translation>
    </message>
</context>
<context>
    <name>LoginController</name>
    <message>
        <source>&amp;nbsp;&lt;a href=&quot;${URL_STATUS}&quot; style=&quot;color: red;&quot;&gt;Check status&lt;/a&gt;.</source>
        <translation>&amp;nbsp;&lt;a href=&quot;${URL_STATUS}&quot; style=&quot;color: red;&quot;&gt;Status prüfen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Internal error. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_DOWNLOAD}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Interner Fehler. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_DOWNLOAD}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Connection failed.</source>
        <translation>Verbindung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Proxy authentication required.</source>
        <translation>Proxy-Authentifizierung erforderlich.</translation>
    </message>
    <message>
        <source>${SERVICE_NAME} service currently not available. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_HELP}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Der Dienst ${SERVICE_NAME} ist derzeit nicht verfügbar. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_HELP}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Client not supported. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_DOWNLOAD}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Client wird nicht unterstützt. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_DOWNLOAD}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Client outdated. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_DOWNLOAD}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Client veraltet. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_DOWNLOAD}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>A security measure has been activated.&lt;br&gt; Please log in with &lt;a href=&quot;${URL_WEB_APP_LOGIN}&quot; style=&quot;color: red;&quot;&gt;the web version&lt;/a&gt; to verify your account.</source>
        <translation>Eine Sicherheitsmaßnahme wurde aktiviert.&lt;br&gt; Bitte melden Sie sich mit &lt;a href=&quot;${URL_WEB_APP_LOGIN}&quot; style=&quot;color: red;&quot;&gt;der Webversion&lt;/a&gt; an, um Ihr Konto zu bestätigen.</translation>
    </message>
    <message>
        <source>Account is expired. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_SUBSCRIPTION}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Konto ist abgelaufen. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_SUBSCRIPTION}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Inheritance executed. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_INHERITANCE}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Datenvererbung ausgeführt. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_INHERITANCE}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Account locked. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_SUPPORT}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Konto gesperrt. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_SUPPORT}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Internal error: Encryption unsuccessful. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_SUPPORT}&quot; style=&quot;color: red;&quot;&gt;More &amp;gt;&lt;/a&gt;</source>
        <translation>Interner Fehler: Verschlüsselung fehlgeschlagen. &amp;nbsp;&amp;nbsp;&amp;nbsp;&lt;a href=&quot;${URL_SUPPORT}&quot; style=&quot;color: red;&quot;&gt;Mehr &amp;gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Internal error. &amp;nbsp;&amp;nbsp;</source>
        <translation>Interner Fehler. &amp;nbsp;&amp;nbsp;</translation>
    </message>
    <message>
        <source>Invalid 2-factor code</source>
        <translation>Ungültiger Zwei-Faktor-Code</translation>
    </message>
</context>
<context>
    <name>LoginDualView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Please fill out this field</source>
        <translation>Bitte füllen Sie dieses Feld aus</translation>
    </message>
    <message>
        <source>The username must be at least %1 characters in length</source>
        <translation>Der Benutzername muss mindestens %1 Zeichen lang sein</translation>
    </message>
    <message>
        <source>Your code must be at least %1 characters in length</source>
        <translation>Ihr Code muss mindestens %1 Zeichen lang sein</translation>
    </message>
</context>
<context>
    <name>LoginErrorView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
</context>
<context>
    <name>LoginLogo</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
</context>
<context>
    <name>LoginPagesView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
</context>
<context>
    <name>LoginSpinnerView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
</context>
<context>
    <name>LoginView</name>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Bad login</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Action required</source>
        <translation>Handlung erforderlich</translation>
    </message>
    <message>
        <source>Too many failed login attempts.&lt;br /&gt;&lt;br /&gt;Please log out of your device and log in again to reactivate the biometric login.</source>
        <translation>Zu viele fehlgeschlagene Anmeldeversuche.&lt;br /&gt;&lt;br /&gt;Bitte melden Sie sich von Ihrem Gerät ab und wieder an, um die biometrische Anmeldung wieder zu aktivieren.</translation>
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
<context>
    <name>MailInSyncUtil</name>
    <message>
        <source>Prohibited operation</source>
        <translation>Unzulässige Aktion</translation>
    </message>
    <message>
        <source>Mail-in cannot be synchronised</source>
        <translation>Mail-in kann nicht synchronisiert werden</translation>
    </message>
    <message>
        <source>Files were added, moved, or renamed in the “Mail-in” email inbox. These changes are not currently synchronised with your ${APP_NAME}.</source>
        <translation>Im E-Mail-Postfach „Mail-in“ wurden Dateien hinzugefügt, verschoben oder umbenannt. Diese Änderungen werden derzeit nicht mit Ihrem ${SERVICE_NAME} synchronisiert.</translation>
    </message>
    <message>
        <source>Please make any changes desired in “Mail-in” only via the Web or Mobile App.</source>
        <translation>Bitte nehmen Sie gewünschte Änderungen in „Mail-in“ nur über die Web- oder Mobile-App vor.</translation>
    </message>
</context>
<context>
    <name>MainFileSafeView</name>
    <message>
        <source>Sync</source>
        <translation>Synchronisieren</translation>
    </message>
    <message>
        <source>Sync All</source>
        <translation>Alle synchronisieren</translation>
    </message>
    <message>
        <source>Stop Sync</source>
        <translation>Synchronisation stoppen</translation>
    </message>
    <message>
        <source>Synchronized Folders</source>
        <translation>Synchronisierte Ordner</translation>
    </message>
    <message>
        <source>Activity</source>
        <translation>Aktivität</translation>
    </message>
    <message>
        <source>Synchronization started.</source>
        <translation>Synchronisation gestartet.</translation>
    </message>
</context>
<context>
    <name>MainSettingsView</name>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source> Automatically open app at system startup</source>
        <translation> App beim Systemstart automatisch öffnen</translation>
    </message>
    <message>
        <source> Check for updates when starting the app</source>
        <translation> Beim Starten der App nach Updates suchen</translation>
    </message>
    <message>
        <source> Hide program window when opening the app</source>
        <translation> Beim Öffnen der App Programmfenster ausblenden</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source> Remember username</source>
        <translation> Benutzernamen merken</translation>
    </message>
    <message>
        <source> Remember username and password</source>
        <translation> Benutzernamen und Passwort merken</translation>
    </message>
    <message>
        <source> Log in automatically when opening the app</source>
        <translation> Beim Öffnen der App automatisch einloggen</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Erscheinungsbild</translation>
    </message>
    <message>
        <source>Apply system setting</source>
        <translation>Systemeinstellung übernehmen</translation>
    </message>
    <message>
        <source>Bright</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Files and passwords</source>
        <translation>Dateien und Passwörter</translation>
    </message>
    <message>
        <source>Time between file synchronizations</source>
        <translation>Zeitraum zwischen den Synchronisationen von Dateien</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>Allow access to encrypted files when the connection to the server is lost</source>
        <translation>Zugriff auf verschlüsselte Dateien erlauben, wenn die Verbindung zum Server unterbrochen wird</translation>
    </message>
    <message>
        <source> Show password manager</source>
        <translation> Passwortmanager anzeigen</translation>
    </message>
    <message>
        <source>Automatically unlock password manager when opening the app</source>
        <translation>Beim Öffnen der App Passwortmanager automatisch entsperren</translation>
    </message>
    <message>
        <source>Timeout for password manager locking</source>
        <translation>Zeitraum, bis der Passwortmanager gesperrt wird</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Timeout for deletion of passwords from clipboard</source>
        <translation>Zeitraum, bis die Passwörter aus der Zwischenablage gelöscht werden</translation>
    </message>
    <message>
        <source>Encryption in progress</source>
        <translation>Verschlüsselung wird durchgeführt</translation>
    </message>
    <message>
        <source>Synchronisation in progress</source>
        <translation>Synchronisation wird durchgeführt</translation>
    </message>
    <message>
        <source>Show password manager</source>
        <translation>Passwortmanager anzeigen</translation>
    </message>
    <message>
        <source>SAFE LOCKED</source>
        <translation>Safe Verschlossen</translation>
    </message>
    <message>
        <source>Never lock automatically</source>
        <translation>Nie automatisch sperren</translation>
    </message>
    <message>
        <source>hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>second</source>
        <translation>Sekunde</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Your changes will be reflected once the app is restarted.</source>
        <translation>Ihre Änderungen werden nach dem Neustart der App übernommen</translation>
    </message>
    <message>
        <source>Quit Now</source>
        <translation>Jetzt beenden</translation>
    </message>
    <message>
        <source>Use %1</source>
        <translation>%1 verwenden</translation>
    </message>
    <message>
        <source>Use %1 (only for user %2)</source>
        <translation>%1 verwenden (nur für Benutzer %2)</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Logout is required to change this setting.&lt;br /&gt;Do you want to log out now?</source>
        <translation>Für die Änderung dieser Einstellung&lt;br /&gt;ist ein Logout erforderlich.&lt;br /&gt;Möchten Sie sich jetzt ausloggen?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Log out now</source>
        <translation>Jetzt ausloggen</translation>
    </message>
    <message>
        <source>The change could not be applied</source>
        <translation>Die Änderung konnte nicht übernommen werden</translation>
    </message>
    <message>
        <source>Please close:&lt;br /&gt;&lt;br /&gt;*%1*&lt;br /&gt;&lt;br /&gt;first and then change the settings again.</source>
        <translation>Bitte schließen Sie zuerst:&lt;br /&gt;&lt;br /&gt;*%1*&lt;br /&gt;&lt;br /&gt;und nehmen Sie anschließend die Anpassung in den&lt;br /&gt;Einstellungen erneut vor.</translation>
    </message>
    <message>
        <source>%1 activated</source>
        <translation>%1 aktiviert</translation>
    </message>
    <message>
        <source>Login with %1 activated</source>
        <translation>Login mit %1 aktiviert</translation>
    </message>
    <message>
        <source>Please download the recovery code for your ${APP_NAME} account.&lt;br /&gt;</source>
        <translation>Bitte laden Sie den Wiederherstellungscode für Ihr ${SERVICE_NAME}-Konto herunter.&lt;br /&gt;</translation>
    </message>
    <message>
        <source>The recovery code is a document with a 36-digit code&lt;br /&gt;allowing you to access your account if you forget your username&lt;br /&gt;or password.&lt;br /&gt;</source>
        <translation>Der Wiederherstellungscode ist ein Dokument mit einem 36-stelligen Code,&amp;nbsp;der es Ihnen ermöglicht,&amp;nbsp;auf&lt;br /&gt;Ihr Konto zuzugreifen,&amp;nbsp;wenn Sie Ihren Benutzernamen oder Ihr Passwort vergessen haben.&lt;br /&gt;</translation>
    </message>
    <message>
        <source>You can find your recovery code by following the steps below:</source>
        <translation>Sie finden Ihren Wiederherstellungscode,&amp;nbsp;indem Sie die nachstehenden Schritte ausführen:</translation>
    </message>
    <message>
        <source>&lt;ol&gt;&lt;li&gt;&amp;nbsp;&lt;a href=&quot;${URL_WEB_APP_LOGIN}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;Log in to your ${APP_NAME} account here.&lt;/span&gt;&lt;/a&gt;&lt;/li&gt;&lt;li&gt;Click your username in the upper right-hand corner and choose&lt;br/&gt; &quot;Settings&quot; from the drop-down menu.&lt;/li&gt;&lt;li&gt;Click &quot;Recovery&quot; and either note down the code manually or click&lt;br/&gt; &quot;Display PDF&quot; to download a PDF version.&lt;/li&gt;&lt;li&gt;Once done,&amp;nbsp;click &quot;Save and close&quot;.&lt;/li&gt;&lt;/ol&gt;&lt;br /&gt;</source>
        <translation>&lt;ol&gt;&lt;li&gt;&amp;nbsp;&lt;a href=&quot;${URL_WEB_APP_LOGIN}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;Loggen Sie sich mit Ihrem bevorzugten Browser in Ihr ${SERVICE_NAME}-Konto ein.&lt;/span&gt;&lt;/a&gt;&lt;/li&gt;&lt;li&gt;Klicken Sie auf Ihren Benutzernamen in der Ecke rechts oben und wählen Sie „Einstellungen“&lt;br/&gt; im Dropdown-Menü.&lt;/li&gt;&lt;li&gt;Klicken Sie auf Wiederherstellung und wählen Sie „PDF anzeigen“,&amp;nbsp;um Ihren Wiederherstellungscode&lt;br/&gt; herunterzuladen und auszudrucken.&lt;/li&gt;&lt;li&gt;Klicken Sie anschließend auf „Speichern und schließen“.&lt;/li&gt;&lt;/ol&gt;&lt;br /&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Please note:&lt;/b&gt; %1 can only be used after a successful login with&lt;br/&gt; username and password has been performed.</source>
        <translation>&lt;b&gt;Bitte beachten Sie:&lt;/b&gt; %1 kann erst genutzt werden,&amp;nbsp;nachdem ein erfolgreiches Login mit&lt;br/&gt;Benutzernamen und Passwort durchgeführt wurde.</translation>
    </message>
</context>
<context>
    <name>MainView</name>
    <message>
        <source>Password Safe</source>
        <translation>Passwort-Safe</translation>
    </message>
    <message>
        <source>File Safe</source>
        <translation>Datei-Safe</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>There is an error in your configuration, please review.</source>
        <translation>Ihre Konfiguration enthält einen Fehler, bitte prüfen Sie sie.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>${APP_NAME}</source>
        <translation>${APP_NAME}</translation>
    </message>
    <message>
        <source>Your ${APP_NAME} ${APP_VERSION} is not supported anymore.</source>
        <translation>Ihre ${APP_NAME} ${APP_VERSION} wird nicht mehr unterstützt.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The sync interval is too low for the amount of data&lt;br /&gt;that should be synchronised periodically.&lt;br /&gt;The synchronisation cannot be finished.&lt;br /&gt;Please increase the sync interval on the settings page.</source>
        <translation>Das Sync-Intervall ist für die Datenmenge, die regelmäßig&lt;br /&gt;synchronisiert werden soll, zu kurz.&lt;br /&gt;Die Synchronisation kann nicht abgeschlossen werden.&lt;br /&gt;Bitte erhöhen Sie das Sync-Intervall auf der Einstellungsseite.</translation>
    </message>
    <message>
        <source>This file synchronisation cannot be completed.&lt;br /&gt;Please try again later.</source>
        <translation>Diese Dateisynchronisation kann nicht abgeschlossen werden.&lt;br /&gt;Bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>Analytics Consent</source>
        <translation>Einwilligung zur Nutzungsanalyse</translation>
    </message>
    <message>
        <source>We collect information about how you use our app &lt;br /&gt; (like clicks and page views) to make it better. &lt;br /&gt;</source>
        <translation>Wir erfassen, wie Sie unsere App nutzen &lt;br /&gt; (etwa Klicks und Seitenaufrufe), um sie zu verbessern. &lt;br /&gt;</translation>
    </message>
    <message>
        <source>We do not gather any of your personal data.</source>
        <translation>Wir erfassen keine Ihrer persönlichen Daten.</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>Zustimmen</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>Ablehnen</translation>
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
    <name>NewFileSafeAvailableDialog</name>
    <message>
        <source>New file safe</source>
        <translation>Neuer Datei-Safe</translation>
    </message>
    <message>
        <source>New team safe available</source>
        <translation>Neuer Team-Safe verfügbar</translation>
    </message>
    <message>
        <source>Choose where you would like to store your ${SERVICE_NAME} data. If the folder does not yet exist,
${APP_NAME} will create it for you. You can change these settings later. </source>
        <translation>Wählen Sie, wo Sie Ihre ${SERVICE_NAME}-Daten speichern möchten. Existiert der Ordner noch nicht,
legt ${APP_NAME} ihn für Sie an. Sie können diese Einstellungen später ändern. </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>My Lyrex</source>
        <translation>Mein Lyrex</translation>
    </message>
</context>
<context>
    <name>PasswordCellDelegate</name>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>PasswordController</name>
    <message>
        <source>Retrieving remote password...</source>
        <translation>Passwort wird vom Server abgerufen...</translation>
    </message>
    <message>
        <source>Failed to retrieve password from server!</source>
        <translation>Das Passwort konnte nicht vom Server abgerufen werden!</translation>
    </message>
    <message>
        <source>Password copied to clipboard</source>
        <translation>Passwort in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Copied to clipboard</source>
        <translation>In die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Opening Web Address in browser</source>
        <translation>Webadresse wird im Browser geöffnet</translation>
    </message>
    <message>
        <source>Encryption failed</source>
        <translation>Verschlüsselung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Invalid password id</source>
        <translation>Ungültige Passwort-ID</translation>
    </message>
</context>
<context>
    <name>PasswordStrengthIndicator</name>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Strength:</source>
        <translation>Stärke:</translation>
    </message>
    <message>
        <source>weak</source>
        <translation>sehr schwach</translation>
    </message>
    <message>
        <source>low</source>
        <translation>schwach</translation>
    </message>
    <message>
        <source>medium</source>
        <translation>mittel</translation>
    </message>
    <message>
        <source>good</source>
        <translation>stark</translation>
    </message>
    <message>
        <source>very good</source>
        <translation>sehr stark</translation>
    </message>
</context>
<context>
    <name>PasswordsView</name>
    <message>
        <source>Last refresh: </source>
        <translation>Letzte Aktualisierung: </translation>
    </message>
    <message>
        <source>n.a.</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>[passwords usage]</source>
        <translation>[Passwortnutzung]</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Erweitern</translation>
    </message>
    <message>
        <source>dummyCategoryViewLabel</source>
        <translation>dummyCategoryViewLabel</translation>
    </message>
    <message>
        <source>Copy username</source>
        <translation>Benutzernamen kopieren</translation>
    </message>
    <message>
        <source>Copy password</source>
        <translation>Passwort kopieren</translation>
    </message>
    <message>
        <source>Edit password</source>
        <translation>Passwort bearbeiten</translation>
    </message>
    <message>
        <source>Generate password</source>
        <translation>Passwort generieren</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>Add password</source>
        <translation>Passwort hinzufügen</translation>
    </message>
    <message>
        <source>Delete password</source>
        <translation>Passwort löschen</translation>
    </message>
    <message>
        <source>Open URL</source>
        <translation>URL öffnen</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Web Address</source>
        <translation>Webadresse</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>Safe</source>
        <translation>Safe</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Enter search text here</source>
        <translation>Suchtext hier eingeben</translation>
    </message>
    <message>
        <source>Refresh password list</source>
        <translation>Passwortliste aktualisieren</translation>
    </message>
    <message>
        <source> due to your role &lt;%1&gt;</source>
        <translation> aufgrund Ihrer Rolle &lt;%1&gt;</translation>
    </message>
    <message>
        <source>The &quot;%1&quot; function is not available to you</source>
        <translation>Die Funktion „%1“ steht Ihnen</translation>
    </message>
    <message>
        <source>for this entry</source>
        <translation>für diesen Eintrag nicht zur Verfügung</translation>
    </message>
    <message>
        <source>for this entry due to your role &lt;%1&gt;.</source>
        <translation>für diesen Eintrag aufgrund Ihrer Rolle &lt;%1&gt; nicht zur Verfügung.</translation>
    </message>
    <message>
        <source>Number of passwords: %1</source>
        <translation>Anzahl der Passwörter: %1</translation>
    </message>
    <message>
        <source>Used %1 password of %2 available</source>
        <translation>%1 von %2 verfügbaren Passwörtern genutzt</translation>
    </message>
    <message>
        <source>Used %1 passwords of %2 available</source>
        <translation>%1 von %2 verfügbaren Passwörtern genutzt</translation>
    </message>
    <message>
        <source>${URL_QUOTA_EXCEEDED}</source>
        <translation>${URL_QUOTA_EXCEEDED}</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Failed to retrieve password from server for editing!</source>
        <translation>Das Passwort konnte zum Bearbeiten nicht vom Server geladen werden!</translation>
    </message>
    <message>
        <source>Operation failed</source>
        <translation>Vorgang fehlgeschlagen</translation>
    </message>
    <message>
        <source>Server failed to update category.</source>
        <translation>Der Server konnte die Kategorie nicht ändern.</translation>
    </message>
    <message>
        <source>You have %1 passwords saved in your ${SERVICE_NAME}.&lt;br/&gt;You have reached the password limit for the free version.&lt;br/&gt;For unlimited storage space for passwords, please log&lt;br/&gt;into the &lt;a href=&quot;${URL_WEB_APP_LOGIN}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%2;&quot;&gt;web app&lt;/span&gt;&lt;/a&gt; to buy a paid subscription.</source>
        <translation>Sie haben %1 Passwörter in Ihrem ${SERVICE_NAME} gespeichert.&lt;br/&gt;Sie haben die Passwortgrenze der kostenlosen Version erreicht.&lt;br/&gt;Für unbegrenzten Speicherplatz für Passwörter melden Sie sich bitte&lt;br/&gt;in der &lt;a href=&quot;${URL_WEB_APP_LOGIN}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%2;&quot;&gt;Web-App&lt;/span&gt;&lt;/a&gt; an und erwerben Sie ein kostenpflichtiges Abonnement.</translation>
    </message>
    <message>
        <source>Password quota exceeded</source>
        <translation>Passwortkontingent überschritten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete password %1 ?</source>
        <translation>Möchten Sie das Passwort %1 wirklich löschen?</translation>
    </message>
    <message>
        <source>Invalid password id</source>
        <translation>Ungültige Passwort-ID</translation>
    </message>
    <message>
        <source>Delete failed</source>
        <translation>Löschen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Unable to delete password.</source>
        <translation>Das Passwort konnte nicht gelöscht werden.</translation>
    </message>
</context>
<context>
    <name>PathEncryptor</name>
    <message>
        <source>Encrypted data integrity check</source>
        <translation>Integritätsprüfung der verschlüsselten Daten</translation>
    </message>
    <message>
        <source>Integrity check</source>
        <translation>Integritätsprüfung</translation>
    </message>
</context>
<context>
    <name>PhotoTanView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Enter TAN</source>
        <comment>Brisel2FAView</comment>
        <translation>TAN</translation>
    </message>
</context>
<context>
    <name>ProgressIndicator</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
</context>
<context>
    <name>ProxyAuthDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Proxy Username:</source>
        <translation>Proxy-Benutzername:</translation>
    </message>
    <message>
        <source>Proxy Password:</source>
        <translation>Proxy-Passwort:</translation>
    </message>
</context>
<context>
    <name>ProxyAuthResponder</name>
    <message>
        <source>The web proxy server '%1' (port: %2 type: %3) requires authentication.</source>
        <translation>Der Web-Proxy-Server „%1“ (Port: %2 Typ: %3) verlangt eine Anmeldung.</translation>
    </message>
</context>
<context>
    <name>QKeychain::PlainTextStore</name>
    <message>
        <source>Device parameters are not loaded</source>
        <translation>Die Geräteparameter sind nicht geladen</translation>
    </message>
    <message>
        <source>Entry not found</source>
        <translation>Eintrag nicht gefunden</translation>
    </message>
    <message>
        <source>Could not store data in settings: access error</source>
        <translation>Die Daten konnten nicht in den Einstellungen gespeichert werden: Zugriffsfehler</translation>
    </message>
    <message>
        <source>Could not store data in settings: format error</source>
        <translation>Die Daten konnten nicht in den Einstellungen gespeichert werden: Formatfehler</translation>
    </message>
    <message>
        <source>Could not delete data from settings: access error</source>
        <translation>Die Daten konnten nicht aus den Einstellungen gelöscht werden: Zugriffsfehler</translation>
    </message>
    <message>
        <source>Could not delete data from settings: format error</source>
        <translation>Die Daten konnten nicht aus den Einstellungen gelöscht werden: Formatfehler</translation>
    </message>
</context>
<context>
    <name>QKeychain::ReadPasswordJobPrivateAlt</name>
    <message>
        <source>Could not decrypt data</source>
        <translation>Die Daten konnten nicht entschlüsselt werden</translation>
    </message>
</context>
<context>
    <name>QKeychain::WritePasswordJobPrivateAlt</name>
    <message>
        <source>Encryption failed</source>
        <translation>Verschlüsselung fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Mail-in is an integrated email inbox in your online account.</source>
        <translation>Mail-in ist ein integrierter E-Mail-Eingang in Ihrem Online-Konto.</translation>
    </message>
    <message>
        <source>If you activate Mail-in, you will get a personal ${SERVICE_NAME} email address.</source>
        <translation>Wenn Sie Mail-in aktivieren, erhalten Sie eine persönliche ${SERVICE_NAME}-E-Mail-Adresse.</translation>
    </message>
    <message>
        <source>When you send emails to this address, all attached files and documents will be delivered directly into your ${SERVICE_NAME}.</source>
        <translation>Wenn Sie E-Mails an diese Adresse senden, werden alle angehängten Dateien und Dokumente direkt in Ihr ${SERVICE_NAME} zugestellt.</translation>
    </message>
    <message>
        <source>If you send an email with no files attached, the text in the email will simply be stored as a document in your safe.</source>
        <translation>Wenn Sie eine E-Mail ohne angehängte Dateien senden, wird der Text der E-Mail einfach als Dokument in Ihrem Safe gespeichert.</translation>
    </message>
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
    <message>
        <source>Undefined</source>
        <translation>Undefiniert</translation>
    </message>
    <message>
        <source>To do</source>
        <translation>Zu erledigen</translation>
    </message>
    <message>
        <source>Syncing</source>
        <translation>Synchronisiert</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>Resolved</source>
        <translation>Aufgelöst</translation>
    </message>
    <message>
        <source>Checksum error</source>
        <translation>Prüfsummenfehler</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Interner Fehler</translation>
    </message>
    <message>
        <source>Type mismatch</source>
        <translation>Typkonflikt</translation>
    </message>
    <message>
        <source>Invalid name</source>
        <translation>Ungültiger Name</translation>
    </message>
    <message>
        <source>Attribute error</source>
        <translation>Attributfehler</translation>
    </message>
    <message>
        <source>Attribute conflict</source>
        <translation>Attributkonflikt</translation>
    </message>
    <message>
        <source>Name too long</source>
        <translation>Name zu lang</translation>
    </message>
    <message>
        <source>Settings Error</source>
        <translation>Einstellungsfehler</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Quota exceeded</source>
        <translation>Speicherplatz überschritten</translation>
    </message>
    <message>
        <source>Not allowed</source>
        <translation>Nicht erlaubt</translation>
    </message>
    <message>
        <source>Network error</source>
        <translation>Netzwerkfehler</translation>
    </message>
    <message>
        <source>Synchronization of this file or folder was successful.</source>
        <translation>Die Synchronisierung dieser Datei bzw. dieses Ordners war erfolgreich.</translation>
    </message>
    <message>
        <source>This file or folder needs to be synchronized.</source>
        <translation>Diese Datei bzw. dieser Ordner muss synchronisiert werden.</translation>
    </message>
    <message>
        <source>Synchronizing...</source>
        <translation>Synchronisiere...</translation>
    </message>
    <message>
        <source>The file or folder will not be synchronized.</source>
        <translation>Die Datei bzw. der Ordner wird nicht synchronisiert.</translation>
    </message>
    <message>
        <source>The file or folder will not be synchronized because its name contains a problematic character.</source>
        <translation>Die Datei bzw. der Ordner wird nicht synchronisiert, da der Name ein problematisches Zeichen enthält.</translation>
    </message>
    <message>
        <source>The file will not be synchronized because its name is too long. Maximum length is %1 characters.</source>
        <translation>Die Datei wird nicht synchronisiert, da ihr Name zu lang ist. Die maximale Länge beträgt %1 Zeichen.</translation>
    </message>
    <message>
        <source>The folder will not be synchronized because its name is too long. Maximum length is %1 characters.</source>
        <translation>Der Ordner wird nicht synchronisiert, da sein Name zu lang ist. Die maximale Länge beträgt %1 Zeichen.</translation>
    </message>
    <message>
        <source>The object will not be synchronized because it is too deep in folder structure. Please do not use folder structures having a depth of more than 50 folders.</source>
        <translation>Das Objekt wird nicht synchronisiert, da es zu tief in der Ordnerstruktur liegt. Bitte verwenden Sie keine Ordnerstrukturen mit einer Tiefe von mehr als 50 Ordnern.</translation>
    </message>
    <message>
        <source>Possible conflict detected. A backup-copy of your local file marked &apos;conflicted copy&apos; has been created and stored in the same folder. To resolve the conflict, please check the two files.</source>
        <translation>Möglicher Konflikt erkannt. Eine Sicherungskopie Ihrer lokalen Datei mit der Kennzeichnung „conflicted copy“ wurde im selben Ordner abgelegt. Um den Konflikt aufzulösen, prüfen Sie bitte die beiden Dateien.</translation>
    </message>
    <message>
        <source>Failed to read the checksum of the remote file.</source>
        <translation>Die Prüfsumme der entfernten Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>File is empty and will not be synchronized.</source>
        <translation>Die Datei ist leer und wird nicht synchronisiert.</translation>
    </message>
    <message>
        <source>Uploading files to the Postbox is not permitted.</source>
        <translation>Das Hochladen von Dateien in die Postbox ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>File is too big to synchronize. Maximum size is %1 MB.</source>
        <translation>Die Datei ist zu groß für die Synchronisierung. Die maximale Größe beträgt %1 MB.</translation>
    </message>
    <message>
        <source>An internal error has occurred.</source>
        <translation>Ein interner Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <source>A file cannot be synchronized with a folder.</source>
        <translation>Eine Datei kann nicht mit einem Ordner synchronisiert werden.</translation>
    </message>
    <message>
        <source>Failed to calculate the checksum of the local file.</source>
        <translation>Die Prüfsumme der lokalen Datei konnte nicht berechnet werden.</translation>
    </message>
    <message>
        <source>The file name is invalid. It might contain illegal characters.</source>
        <translation>Der Dateiname ist ungültig. Er enthält möglicherweise unzulässige Zeichen.</translation>
    </message>
    <message>
        <source>The folder name is invalid. It might contain illegal characters.</source>
        <translation>Der Ordnername ist ungültig. Er enthält möglicherweise unzulässige Zeichen.</translation>
    </message>
    <message>
        <source>Failed to read the local file&apos;s last modification time.</source>
        <translation>Der letzte Änderungszeitpunkt der lokalen Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Failed to read the remote file&apos;s last modification time.</source>
        <translation>Der letzte Änderungszeitpunkt der entfernten Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Failed to get the local file&apos;s modification time.</source>
        <translation>Der Änderungszeitpunkt der lokalen Datei konnte nicht ermittelt werden.</translation>
    </message>
    <message>
        <source>Failed to get the remote file&apos;s modification time.</source>
        <translation>Der Änderungszeitpunkt der entfernten Datei konnte nicht ermittelt werden.</translation>
    </message>
    <message>
        <source>Conflict: Cannot decide how to synchronize this file.</source>
        <translation>Konflikt: Es kann nicht entschieden werden, wie diese Datei synchronisiert werden soll.</translation>
    </message>
    <message>
        <source>The file name is too long. Maximum length is %1 characters.</source>
        <translation>Der Dateiname ist zu lang. Die maximale Länge beträgt %1 Zeichen.</translation>
    </message>
    <message>
        <source>The folder name is too long. Maximum length is %1 characters.</source>
        <translation>Der Ordnername ist zu lang. Die maximale Länge beträgt %1 Zeichen.</translation>
    </message>
    <message>
        <source>The file or folder is not in a sychronized folder. Please check the sync settings.</source>
        <translation>Die Datei bzw. der Ordner liegt nicht in einem synchronisierten Ordner. Bitte prüfen Sie die Synchronisierungseinstellungen.</translation>
    </message>
    <message>
        <source>Failed to create the folder.</source>
        <translation>Der Ordner konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Failed to delete the folder.</source>
        <translation>Der Ordner konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>The folder already exists.</source>
        <translation>Der Ordner existiert bereits.</translation>
    </message>
    <message>
        <source>The folder is missing.</source>
        <translation>Der Ordner fehlt.</translation>
    </message>
    <message>
        <source>The parent folder is missing.</source>
        <translation>Der übergeordnete Ordner fehlt.</translation>
    </message>
    <message>
        <source>Failed to create the remote folder.</source>
        <translation>Der entfernte Ordner konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Failed to delete the remote folder.</source>
        <translation>Der entfernte Ordner konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Failed to upload the file.</source>
        <translation>Die Datei konnte nicht hochgeladen werden.</translation>
    </message>
    <message>
        <source>Failed to update the file.</source>
        <translation>Die Datei konnte nicht aktualisiert werden.</translation>
    </message>
    <message>
        <source>Failed to download the file.</source>
        <translation>Die Datei konnte nicht heruntergeladen werden.</translation>
    </message>
    <message>
        <source>Failed to delete the file.</source>
        <translation>Die Datei konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Failed to backup the file.</source>
        <translation>Die Datei konnte nicht gesichert werden.</translation>
    </message>
    <message>
        <source>The file already exists.</source>
        <translation>Die Datei existiert bereits.</translation>
    </message>
    <message>
        <source>The file is missing.</source>
        <translation>Die Datei fehlt.</translation>
    </message>
    <message>
        <source>Failed to read file.</source>
        <translation>Die Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Failed to delete the remote file.</source>
        <translation>Die entfernte Datei konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Failed to delete the local file.</source>
        <translation>Die lokale Datei konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Failed to move the file.</source>
        <translation>Die Datei konnte nicht verschoben werden.</translation>
    </message>
    <message>
        <source>Failed to move the folder.</source>
        <translation>Der Ordner konnte nicht verschoben werden.</translation>
    </message>
    <message>
        <source>This operation would exceed the available storage quota.</source>
        <translation>Dieser Vorgang würde den verfügbaren Speicherplatz überschreiten.</translation>
    </message>
    <message>
        <source>The remote destination filesafe does not exist.</source>
        <translation>Der entfernte Ziel-Datei-Safe existiert nicht.</translation>
    </message>
    <message>
        <source>The remote destination folder does not exist.</source>
        <translation>Der entfernte Zielordner existiert nicht.</translation>
    </message>
    <message>
        <source>Download the file is not allowed.</source>
        <translation>Das Herunterladen der Datei ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>Upload the file is not allowed.</source>
        <translation>Das Hochladen der Datei ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>Update the file is not allowed.</source>
        <translation>Das Aktualisieren der Datei ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>Delete the remote file is not allowed.</source>
        <translation>Das Löschen der entfernten Datei ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>Create the remote folder is not allowed.</source>
        <translation>Das Erstellen des entfernten Ordners ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>Delete the remote folder is not allowed.</source>
        <translation>Das Löschen des entfernten Ordners ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>A folder or file of a safe on your computer has been renamed or moved.
Please undo the changes or restore the original state of the safe from a backup.</source>
        <translation>Ein Ordner oder eine Datei eines Safes auf Ihrem Computer wurde umbenannt oder verschoben.
Bitte machen Sie die Änderungen rückgängig oder stellen Sie den ursprünglichen Zustand des Safes aus einer Sicherung wieder her.</translation>
    </message>
    <message>
        <source>Failed to get file and folder list.</source>
        <translation>Die Liste der Dateien und Ordner konnte nicht abgerufen werden.</translation>
    </message>
    <message>
        <source>An network error has occurred.</source>
        <translation>Ein Netzwerkfehler ist aufgetreten.</translation>
    </message>
    <message>
        <source>An error has occurred.</source>
        <translation>Ein Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <source>Unexpected error [code: %1]</source>
        <translation>Unerwarteter Fehler [Code: %1]</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>The local folder does not exist:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Create it?</source>
        <translation>Der lokale Ordner existiert nicht:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Soll er angelegt werden?</translation>
    </message>
    <message>
        <source>Cannot create folder:&lt;br /&gt;&lt;br /&gt;%1</source>
        <translation>Ordner kann nicht angelegt werden:&lt;br /&gt;&lt;br /&gt;%1</translation>
    </message>
    <message>
        <source>The local folder&lt;br /&gt;&quot;%1&quot;  
  
- is already synchronized  
- or contains a folder which is synchronized  
- or is within a folder which is synchronized  
  
with the file safe **&quot;%2&quot;** used by **yourself**.&lt;br /&gt;&lt;br /&gt;Please choose a different folder.</source>
        <translation>Der lokale Ordner&lt;br /&gt;„%1“  
  
- wird bereits synchronisiert  
- oder enthält einen Ordner, der synchronisiert wird  
- oder liegt in einem Ordner, der synchronisiert wird  
  
mit dem Datei-Safe **„%2“**, den **Sie selbst** nutzen.&lt;br /&gt;&lt;br /&gt;Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>The local folder&lt;br /&gt;&quot;%1&quot;  
  
- is already synchronized  
- or contains a folder which is synchronized  
- or is within a folder which is synchronized  
  
with the file safe **&quot;%2&quot;** used by&lt;br /&gt;${SERVICE_NAME} user **&quot;%3&quot;**.&lt;br /&gt;&lt;br /&gt;Please choose a different folder.</source>
        <translation>Der lokale Ordner&lt;br /&gt;„%1“  
  
- wird bereits synchronisiert  
- oder enthält einen Ordner, der synchronisiert wird  
- oder liegt in einem Ordner, der synchronisiert wird  
  
mit dem Datei-Safe **„%2“**, den&lt;br /&gt;${SERVICE_NAME}-Nutzer **„%3“** nutzt.&lt;br /&gt;&lt;br /&gt;Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Folder already used!</source>
        <translation>Ordner bereits verwendet!</translation>
    </message>
    <message>
        <source>Folder not writable</source>
        <translation>Ordner nicht beschreibbar</translation>
    </message>
    <message>
        <source>No files can be created in the selected folder:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Please choose a folder you can write to.</source>
        <translation>Im gewählten Ordner können keine Dateien angelegt werden:&lt;br /&gt;&lt;br /&gt;%1&lt;br /&gt;&lt;br /&gt;Bitte wählen Sie einen Ordner, in den Sie schreiben dürfen.</translation>
    </message>
</context>
<context>
    <name>RemoteFolderDialog</name>
    <message>
        <source>Create Folder</source>
        <translation>Ordner anlegen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Select Remote Folder</source>
        <translation>Ordner im Safe wählen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>Ordnername</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Folder creation</source>
        <translation>Ordner anlegen</translation>
    </message>
    <message>
        <source>The folder could not be created.</source>
        <translation>Der Ordner konnte nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>ResetDialog</name>
    <message>
        <source>Login not possible</source>
        <translation>Login nicht möglich</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;b&gt;An error has occurred&lt;/b&gt;&lt;/p&gt;&lt;p&gt;The database key for your account is missing or damaged. You can solve the problem by resetting your account to the factory settings. This will delete the copies of your encrypted safes on your device.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;b&gt;Es ist ein Fehler aufgetreten&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Der Datenbankschlüssel für Ihr Konto fehlt oder ist beschädigt. Sie können das Problem lösen, indem Sie Ihr Konto auf die Werkseinstellungen zurücksetzen. Dabei werden die Kopien Ihrer verschlüsselten Safes auf Ihrem Gerät gelöscht.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>The local copies of the following safes are deleted:</source>
        <translation>Die lokalen Kopien der folgenden Safes werden gelöscht:</translation>
    </message>
    <message>
        <source>Click on &quot;Reset&quot; to reset your account to the factory settings and delete the copies of safes mentioned above. You can now log in again.</source>
        <translation>Klicken Sie auf „Zurücksetzen“, um Ihr Konto auf die Werkseinstellungen zurückzusetzen und die Kopien oben genannten Safes zu löschen. Danach können Sie sich erneut anmelden.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
</context>
<context>
    <name>ResetRefusedNotice</name>
    <message>
        <source>Settings not reset</source>
        <translation>Einstellungen nicht zurückgesetzt</translation>
    </message>
    <message>
        <source>The settings were not reset</source>
        <translation>Die Einstellungen wurden nicht zurückgesetzt</translation>
    </message>
    <message>
        <source>A locally encrypted safe may hold files that are not in your online safe, and its local encryption could not be deactivated to keep them.</source>
        <translation>Ein lokal verschlüsselter Safe enthält möglicherweise Dateien, die nicht in Ihrem Online-Safe liegen, und seine lokale Verschlüsselung konnte nicht deaktiviert werden, um sie zu behalten.</translation>
    </message>
    <message>
        <source>Nothing was deleted, and your files are still synchronized.</source>
        <translation>Es wurde nichts gelöscht, und Ihre Dateien werden weiterhin synchronisiert.</translation>
    </message>
</context>
<context>
    <name>SafeAccessRights</name>
    <message>
        <source>Administrator</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>Bearbeiter</translation>
    </message>
    <message>
        <source>Restricted Viewer</source>
        <translation>Eingeschränkter Betrachter</translation>
    </message>
    <message>
        <source>Viewer</source>
        <translation>Betrachter</translation>
    </message>
    <message>
        <source>Archivist</source>
        <translation>Archivar</translation>
    </message>
    <message>
        <source>Updater</source>
        <translation>Aktualisierer</translation>
    </message>
</context>
<context>
    <name>SafeConverter</name>
    <message>
        <source>Insufficient storage space</source>
        <translation>Unzureichender Speicherplatz</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>The change of local encryption was interrupted</source>
        <translation>Die Änderung der lokalen Verschlüsselung wurde unterbrochen</translation>
    </message>
    <message>
        <source>The change of local encryption of the safe %1 was interrupted and could not be completed. The safe is not synchronized until it has been.</source>
        <translation>Die Änderung der lokalen Verschlüsselung des Safes %1 wurde unterbrochen und konnte nicht abgeschlossen werden. Der Safe wird erst wieder synchronisiert, wenn sie abgeschlossen ist.</translation>
    </message>
    <message>
        <source>Its files are in the folders %2 and %3. Once only one of them holds files, the next start completes the change.</source>
        <translation>Seine Dateien liegen in den Ordnern %2 und %3. Sobald nur noch einer davon Dateien enthält, schließt der nächste Start die Änderung ab.</translation>
    </message>
    <message>
        <source>- For more information, please see our &lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;FAQs&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>- Weitere Informationen finden Sie in unseren &lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;FAQs&lt;/span&gt;&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Activation of local encryption</source>
        <translation>Aktivierung der lokalen Verschlüsselung</translation>
    </message>
    <message>
        <source>Local encryption of the safe %1 is being activated. This can take some time.</source>
        <translation>Die lokale Verschlüsselung des Safes %1 wird aktiviert. Dies kann einige Zeit dauern.</translation>
    </message>
    <message>
        <source>Local encryption activation failed</source>
        <translation>Aktivierung der lokalen Verschlüsselung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Local encryption of the safe %1 could not be activated.</source>
        <translation>Die lokale Verschlüsselung des Safes %1 konnte nicht aktiviert werden.</translation>
    </message>
    <message>
        <source>There is not enough storage space on your device to activate local encryption of the safe %1.  Please make sure there is at least %2 MB free space on your device and try again.</source>
        <translation>Auf Ihrem Gerät ist nicht genügend Speicherplatz frei, um die lokale Verschlüsselung des Safes %1 zu aktivieren.  Bitte sorgen Sie für mindestens %2 MB freien Speicherplatz auf Ihrem Gerät und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>There is a file in the safe that is larger than %1 GB.&lt;br /&gt;Please remove this file from the safe and then repeat the procedure.</source>
        <translation>Im Safe befindet sich eine Datei, die größer als %1 GB ist.&lt;br /&gt;Bitte entfernen Sie diese Datei aus dem Safe und wiederholen Sie dann den Vorgang.</translation>
    </message>
    <message>
        <source>An error occurred while enabling local encryption.</source>
        <translation>Beim Aktivieren der lokalen Verschlüsselung ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Please delete the  
&lt;tt&gt;%1&lt;/tt&gt;  
folder.</source>
        <translation>Bitte löschen Sie den Ordner  
&lt;tt&gt;%1&lt;/tt&gt;  
manuell.</translation>
    </message>
    <message>
        <source>- Close all documents stored in the safe that you&lt;br /&gt;want to encrypt.</source>
        <translation>- Schließen Sie alle Dokumente, die in dem Safe gespeichert sind,&lt;br /&gt;den Sie verschlüsseln möchten.</translation>
    </message>
    <message>
        <source>- The duration of local encryption activation&lt;br /&gt;depends on the number and size of the files.&lt;br /&gt;This can take some time.</source>
        <translation>- Die Dauer der Aktivierung der lokalen Verschlüsselung&lt;br /&gt;hängt von der Anzahl und Größe der Dateien ab.&lt;br /&gt;Dies kann einige Zeit dauern.</translation>
    </message>
    <message>
        <source>- Local encryption must be activated separately&lt;br /&gt;for each individual safe.</source>
        <translation>- Die lokale Verschlüsselung muss für jeden Safe&lt;br /&gt;einzeln aktiviert werden.</translation>
    </message>
    <message>
        <source>Deactivation of local encryption</source>
        <translation>Deaktivierung der lokalen Verschlüsselung</translation>
    </message>
    <message>
        <source>Local encryption of the safe %1 is being deactivated. This can take some time.</source>
        <translation>Die lokale Verschlüsselung des Safes %1 wird deaktiviert. Dies kann einige Zeit dauern.</translation>
    </message>
    <message>
        <source>Local encryption deactivation failed</source>
        <translation>Deaktivierung der lokalen Verschlüsselung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Local encryption of the safe %1 could not be deactivated.</source>
        <translation>Die lokale Verschlüsselung des Safes %1 konnte nicht deaktiviert werden.</translation>
    </message>
    <message>
        <source>There is not enough storage space on your device to deactivate local encryption of the safe %1.  Please make sure there is at least %2 MB free space on your device and try again.</source>
        <translation>Auf Ihrem Gerät ist nicht genügend Speicherplatz frei, um die lokale Verschlüsselung des Safes %1 zu deaktivieren.  Bitte sorgen Sie für mindestens %2 MB freien Speicherplatz auf Ihrem Gerät und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The local encryption was deactivated. During deactivation, encrypted documents from this safe were open. Therefore, the safe was duplicated and decrypted. Please delete the following duplicated safes that are no longer needed (marked &quot;encrypted&quot; in the file name):</source>
        <translation>Die lokale Verschlüsselung wurde deaktiviert. Während der Deaktivierung waren verschlüsselte Dokumente aus diesem Safe geöffnet. Deshalb wurde der Safe dupliziert und entschlüsselt. Bitte löschen Sie die folgenden duplizierten Safes, die nicht mehr benötigt werden (im Dateinamen mit „encrypted“ gekennzeichnet):</translation>
    </message>
    <message>
        <source>- Close all documents stored in the safe for which&lt;br /&gt;local encryption is to be deactivated.</source>
        <translation>- Schließen Sie alle Dokumente, die in dem Safe gespeichert sind,&lt;br /&gt;dessen lokale Verschlüsselung deaktiviert werden soll.</translation>
    </message>
    <message>
        <source>- The duration of local encryption deactivation&lt;br /&gt;depends on the number and size of the files.&lt;br /&gt;This can take some time.</source>
        <translation>- Die Dauer der Deaktivierung der lokalen Verschlüsselung&lt;br /&gt;hängt von der Anzahl und Größe der Dateien ab.&lt;br /&gt;Dies kann einige Zeit dauern.</translation>
    </message>
    <message>
        <source>- Local encryption must be deactivated separately&lt;br /&gt;for each individual safe.</source>
        <translation>- Die lokale Verschlüsselung muss für jeden Safe&lt;br /&gt;einzeln deaktiviert werden.</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>Search files, folders or safes</source>
        <translation>Suche nach Dateien, Ordnern oder Safes</translation>
    </message>
</context>
<context>
    <name>Select2FAItem</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>SMS authentication</source>
        <translation>SMS-Authentifizierung</translation>
    </message>
    <message>
        <source>A one-time code is sent to your
mobile phone via SMS.</source>
        <translation>Ein Einmalcode wird per SMS an Ihr
Mobiltelefon gesendet.</translation>
    </message>
    <message>
        <source>photoTAN</source>
        <translation>photoTAN</translation>
    </message>
    <message>
        <source>The TAN is generated by scanning
a colored graphic using the photoTAN app.</source>
        <translation>Die TAN entsteht, indem Sie eine farbige
Grafik mit der photoTAN-App scannen.</translation>
    </message>
</context>
<context>
    <name>Select2FAView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
</context>
<context>
    <name>SessionTerminatedDialog</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Not Online</source>
        <translation>Nicht online</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;b&gt;&lt;p style=&quot;font-size:14px;&quot;&gt;Your session has been terminated&lt;/p&gt;&lt;/b&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Due to inactivity or because your internet connection is down.&lt;br&gt;Please log in again.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;b&gt;&lt;p style=&quot;font-size:14px;&quot;&gt;Ihre Sitzung wurde beendet&lt;/p&gt;&lt;/b&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Wegen Inaktivität oder weil Ihre Internetverbindung unterbrochen ist.&lt;br&gt;Bitte melden Sie sich erneut an.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>SettingsSyncSettingView</name>
    <message>
        <source>Quota exceeded</source>
        <translation>Speicherplatz überschritten</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Local folder does not exist anymore</source>
        <translation>Lokaler Ordner existiert nicht mehr</translation>
    </message>
    <message>
        <source>Insufficient permissions</source>
        <translation>Unzureichende Berechtigungen</translation>
    </message>
    <message>
        <source>Subscription expired.</source>
        <translation>Abonnement abgelaufen.</translation>
    </message>
    <message>
        <source>No longer available.</source>
        <translation>Nicht mehr verfügbar.</translation>
    </message>
    <message>
        <source>Setting up encryption ...</source>
        <translation>Verschlüsselung wird eingerichtet ...</translation>
    </message>
    <message>
        <source>Encryption stopped</source>
        <translation>Verschlüsselung gestoppt</translation>
    </message>
    <message>
        <source>Encryption component missing, please reinstall</source>
        <translation>Verschlüsselungskomponente fehlt, bitte neu installieren</translation>
    </message>
    <message>
        <source>Encryption library missing, please reinstall</source>
        <translation>Verschlüsselungsbibliothek fehlt, bitte neu installieren</translation>
    </message>
    <message>
        <source>Encryption library out-of-date, please reinstall</source>
        <translation>Verschlüsselungsbibliothek veraltet, bitte neu installieren</translation>
    </message>
    <message>
        <source>Cannot run - Update &quot;Security &amp; Privacy&quot; in &quot;System Preferences&quot;</source>
        <translation>Start nicht möglich - „Sicherheit &amp; Datenschutz“ in den „Systemeinstellungen“ anpassen</translation>
    </message>
    <message>
        <source>Get remote status ...</source>
        <translation>Status des Servers wird abgerufen ...</translation>
    </message>
    <message>
        <source>Collect status info ...</source>
        <translation>Statusinformationen werden gesammelt ...</translation>
    </message>
    <message>
        <source>Build sync actions ...</source>
        <translation>Synchronisationsschritte werden erstellt ...</translation>
    </message>
    <message>
        <source>Process sync actions ... (%1%)</source>
        <translation>Synchronisationsschritte werden ausgeführt ... (%1%)</translation>
    </message>
    <message>
        <source>Process sync actions ...</source>
        <translation>Synchronisationsschritte werden ausgeführt ...</translation>
    </message>
    <message>
        <source>Sync error (%1)</source>
        <translation>Synchronisationsfehler (%1)</translation>
    </message>
</context>
<context>
    <name>SmsCodeView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Please enter the SMS code. Reference:</source>
        <translation>Bitte geben Sie den SMS-Code ein. Referenz:</translation>
    </message>
    <message>
        <source>SMS code</source>
        <translation>SMS-Code</translation>
    </message>
</context>
<context>
    <name>StatusAction</name>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>StatusBarView</name>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Give us your Feedback</source>
        <translation>Geben Sie uns Feedback</translation>
    </message>
    <message>
        <source>${APP_NAME} ${APP_VERSION}</source>
        <translation>${APP_NAME} ${APP_VERSION}</translation>
    </message>
    <message>
        <source>${URL_FEEDBACK}</source>
        <translation>${URL_FEEDBACK}</translation>
    </message>
    <message>
        <source>(2/5)</source>
        <translation>(2/5)</translation>
    </message>
    <message>
        <source>(3/5)</source>
        <translation>(3/5)</translation>
    </message>
    <message>
        <source>(4/5)</source>
        <translation>(4/5)</translation>
    </message>
    <message>
        <source>(5/5)</source>
        <translation>(5/5)</translation>
    </message>
    <message>
        <source>(5/5; %1%)</source>
        <translation>(5/5; %1 %)</translation>
    </message>
    <message>
        <source> (%1 of %2 KB)</source>
        <translation> (%1 von %2 KB)</translation>
    </message>
    <message>
        <source> (%1 of %2 MB)</source>
        <translation> (%1 von %2 MB)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Syncing</source>
        <translation>Synchronisiere</translation>
    </message>
    <message>
        <source>Last sync: </source>
        <translation>Zuletzt synchronisiert: </translation>
    </message>
    <message>
        <source>Sync canceled</source>
        <translation>Synchronisation abgebrochen</translation>
    </message>
    <message>
        <source>Sync failed</source>
        <translation>Synchronisation fehlgeschlagen</translation>
    </message>
    <message>
        <source>Last synchronisation: </source>
        <translation>Letzte Synchronisation: </translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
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
    <name>SuggestPasswordDialog</name>
    <message>
        <source>Generate Password</source>
        <translation>Passwort generieren</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Memorizable Password</source>
        <translation>Einprägsames Passwort</translation>
    </message>
    <message>
        <source>Random Password</source>
        <translation>Zufälliges Passwort</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Lowercase only</source>
        <translation>Nur Kleinbuchstaben</translation>
    </message>
    <message>
        <source>Use numbers</source>
        <translation>Mit Zahlen</translation>
    </message>
    <message>
        <source>Use special characters</source>
        <translation>Mit Sonderzeichen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>SyncAction</name>
    <message>
        <source>Undefined</source>
        <translation>Undefiniert</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Resolve</source>
        <translation>Auflösen</translation>
    </message>
    <message>
        <source>Create local folder</source>
        <translation>Lokalen Ordner erstellen</translation>
    </message>
    <message>
        <source>Create remote folder</source>
        <translation>Entfernten Ordner erstellen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Delete local file</source>
        <translation>Lokale Datei löschen</translation>
    </message>
    <message>
        <source>Delete remote file</source>
        <translation>Entfernte Datei löschen</translation>
    </message>
    <message>
        <source>Delete local folder</source>
        <translation>Lokalen Ordner löschen</translation>
    </message>
    <message>
        <source>Delete remote folder</source>
        <translation>Entfernten Ordner löschen</translation>
    </message>
    <message>
        <source>Backup then download</source>
        <translation>Sichern und herunterladen</translation>
    </message>
    <message>
        <source>Move remote folder</source>
        <translation>Entfernten Ordner verschieben</translation>
    </message>
    <message>
        <source>Move local folder</source>
        <translation>Lokalen Ordner verschieben</translation>
    </message>
    <message>
        <source>Move remote file</source>
        <translation>Entfernte Datei verschieben</translation>
    </message>
    <message>
        <source>Move local file</source>
        <translation>Lokale Datei verschieben</translation>
    </message>
    <message>
        <source>Invalid [%1]</source>
        <translation>Ungültig [%1]</translation>
    </message>
    <message>
        <source>${URL_FILE_NOT_SYNCING}</source>
        <translation>${URL_FILE_NOT_SYNCING}</translation>
    </message>
    <message>
        <source>${URL_QUOTA_EXCEEDED}</source>
        <translation>${URL_QUOTA_EXCEEDED}</translation>
    </message>
</context>
<context>
    <name>SyncHistoryView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>&lt;b&gt;Search and filter&lt;/b&gt;</source>
        <translation>&lt;b&gt;Suchen und filtern&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Copy path to clipboard</source>
        <translation>Pfad in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Im Dateimanager anzeigen</translation>
    </message>
    <message>
        <source>Show &apos;%1&apos; in File Manager</source>
        <translation>„%1“ im Dateimanager anzeigen</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Safe: Item</source>
        <translation>Safe: Element</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Date/Time</source>
        <translation>Datum/Uhrzeit</translation>
    </message>
</context>
<context>
    <name>Syncher</name>
    <message>
        <source>Private Safe</source>
        <translation>Privat-Safe</translation>
    </message>
    <message>
        <source>Team Safe</source>
        <translation>Team-Safe</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>The %1 &apos;%2&apos; contains encrypted files</source>
        <translation>Der %1 „%2“ enthält verschlüsselte Dateien</translation>
    </message>
    <message>
        <source>that block access to the %1.</source>
        <translation>die den Zugriff auf den %1 blockieren.</translation>
    </message>
    <message>
        <source>To synchronise this %1, please contact</source>
        <translation>Um diesen %1 zu synchronisieren, wenden Sie sich bitte an</translation>
    </message>
    <message>
        <source>our support at &lt;a href=&quot;mailto:${CRASH_REPORT_EMAIL}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;${CRASH_REPORT_EMAIL}&lt;/span&gt;&lt;/a&gt;.</source>
        <translation>unseren Support unter &lt;a href=&quot;mailto:${CRASH_REPORT_EMAIL}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;${CRASH_REPORT_EMAIL}&lt;/span&gt;&lt;/a&gt;.</translation>
    </message>
</context>
<context>
    <name>UninstallerTableElement</name>
    <message>
        <source> (expired)</source>
        <translation> (abgelaufen)</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
</context>
<context>
    <name>UninstallerWizardDialog</name>
    <message>
        <source>Prepare uninstallation</source>
        <translation>Deinstallation vorbereiten</translation>
    </message>
    <message>
        <source>Uninstallation problem</source>
        <translation>Deinstallationsproblem</translation>
    </message>
    <message>
        <source>Uninstallation process</source>
        <translation>Deinstallationsvorgang</translation>
    </message>
    <message>
        <source>Complete uninstallation</source>
        <translation>Deinstallation abschließen</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>UninstallerWizardView</name>
    <message>
        <source>Remove profile data</source>
        <translation>Profildaten entfernen</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Before uninstalling the app, your profile data will be deleted.&lt;br/&gt;All your locally saved folders and files will be retained.&lt;br/&gt;You can then delete the app manually.&lt;/p&gt;&lt;p&gt;The profile data of other users who have logged into the app on your&lt;br/&gt;device will also be removed.&lt;/p&gt;&lt;p&gt;Click Continue to start the process.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Vor dem Deinstallieren der App werden Ihre Profildaten gelöscht.&lt;br/&gt;Alle Ihre lokal gespeicherten Ordner und Dateien bleiben erhalten.&lt;br/&gt;Danach können Sie die App manuell löschen.&lt;/p&gt;&lt;p&gt;Die Profildaten anderer Benutzer, die sich auf Ihrem&lt;br/&gt;Gerät in die App eingeloggt haben, werden ebenfalls entfernt.&lt;/p&gt;&lt;p&gt;Klicken Sie auf Weiter, um mit dem Vorgang zu beginnen.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Action required</source>
        <translation>Aktion erforderlich</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The process could not be completed because other users are&lt;br/&gt;using the app and have encrypted folders.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Der Vorgang konnte nicht abgeschlossen werden, da andere Benutzer&lt;br /&gt;die App verwenden und über verschlüsselte Ordner verfügen.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;In order to proceed, the displayed users must decrypt their encrypted folders.&lt;br/&gt;These folders will then be stored unencrypted on your device.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Damit Sie fortfahren können, müssen die angezeigten Benutzer ihre verschlüsselten Ordner entschlüsseln.&lt;br/&gt;Diese Ordner werden dann unverschlüsselt auf Ihrem Gerät gespeichert.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Your profile data cannot be removed because files are open&lt;br/&gt;in other programs.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Ihre Profildaten können nicht entfernt werden, da Dateien&lt;br/&gt;in anderen Programmen geöffnet sind.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Close the displayed files and click on &quot;Repeat&quot;.</source>
        <translation>Schließen Sie die angezeigten Dateien und klicken Sie auf wiederholen.</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The profile data for the following users will be removed:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Die Profildaten zu folgenden Benutzern werden entfernt:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>The following folders will remain stored and unencrypted on your device.</source>
        <translation>Die folgenden Ordner bleiben auf Ihrem Gerät gespeichert und entschlüsselt.</translation>
    </message>
    <message>
        <source>Your folders are backed up.</source>
        <translation>Ihre Ordner werden gesichert.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Please wait&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Bitte warten&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Your profile data will be removed.</source>
        <translation>Ihre Profildaten werden entfernt.</translation>
    </message>
    <message>
        <source>Operation carried out successfully.</source>
        <translation>Der Vorgang wurde erfolgreich durchgeführt.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The profile data of the following users has been removed:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Die Profildaten der folgenden Benutzer wurden entfernt:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>The following folders have not been deleted and remain stored on your device:</source>
        <translation>Die folgenden Ordner wurden nicht gelöscht und bleiben auf Ihrem Gerät gespeichert:</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Click on &amp;quot;Close&amp;quot; to end the process. You can then uninstall the&lt;br/&gt;app manually.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Klicken Sie auf „Schließen“, um den Vorgang zu beenden.&lt;br/&gt;Sie können die App danach manuell deinstallieren.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;To delete your user account,  log in to the web app and go to&lt;br/&gt;&amp;quot;Settings &amp;gt; Account &amp;gt; Delete account&amp;quot;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Wenn Sie Ihr Benutzerkonto löschen möchten, loggen Sie sich in die Web App&lt;br /&gt;ein und gehen Sie zu „Einstellungen &gt; Konto &gt; Konto löschen“.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>An error has occurred.</source>
        <translation>Es ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The process could not be completed.&lt;br/&gt;Please try again.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Der Vorgang konnte nicht abgeschlossen werden.&lt;br/&gt;Bitte versuchen Sie es erneut.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>encrypted safes: %1</source>
        <translation>verschlüsselte Ordner: %1</translation>
    </message>
</context>
<context>
    <name>UnlockWithPasswordDialog</name>
    <message>
        <source>	Login with password</source>
        <translation>	Entsperren mit Passwort</translation>
    </message>
    <message>
        <source>Please enter your password</source>
        <translation>Bitte geben Sie Ihr Passwort ein</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Ungültiges Passwort</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Unsupported2FAView</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Update needed</source>
        <translation>Aktualisierung erforderlich</translation>
    </message>
    <message>
        <source>Your account is also protected by 2-factor authentication.

Your current app version no longer supports 2-factor authentication.</source>
        <translation>Ihr Konto ist zusätzlich durch eine 2-Faktor-Authentifizierung geschützt.

Ihre aktuelle App-Version unterstützt die 2-Faktor-Authentifizierung nicht mehr.</translation>
    </message>
    <message>
        <source>Please update this app in order to log in to your account.</source>
        <translation>Bitte aktualisieren Sie diese App, um sich bei Ihrem Konto anzumelden.</translation>
    </message>
    <message>
        <source>Otherwise, login with 2-factor authentication can be deactivated in the settings of the web app.</source>
        <translation>Alternativ kann die Anmeldung mit 2-Faktor-Authentifizierung in den Einstellungen der Web-App deaktiviert werden.</translation>
    </message>
</context>
<context>
    <name>UpgradeClientDialog</name>
    <message>
        <source>Update: ${APP_NAME}</source>
        <translation>Aktualisierung: ${APP_NAME}</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&lt;b&gt;This version is no longer supported, please update to the latest version.&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;</source>
        <translation>&lt;b&gt;Diese Version wird nicht mehr unterstützt, bitte aktualisieren Sie auf die neueste Version.&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Your current version of the ${APP_NAME} is outdated!&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;To use ${APP_NAME}, please download the latest version and install it.</source>
        <translation>&lt;b&gt;Ihre Version der ${APP_NAME} ist veraltet!&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;Um ${APP_NAME} zu nutzen, laden Sie bitte die neueste Version herunter und installieren Sie sie.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Update available&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;A new version of the desktop app is available for download.</source>
        <translation>&lt;b&gt;Aktualisierung verfügbar&lt;/b&gt;&lt;br/&gt;&lt;br/&gt;Eine neue Version der Desktop-App steht zum Herunterladen bereit.</translation>
    </message>
    <message>
        <source>${URL_DOWNLOAD}</source>
        <translation>${URL_DOWNLOAD}</translation>
    </message>
</context>
<context>
    <name>UserCredentialsView</name>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Caps Lock is on</source>
        <translation>Feststelltaste ist aktiviert</translation>
    </message>
</context>
<context>
    <name>WizardView</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Abschließen</translation>
    </message>
    <message>
        <source>Synchronize automatically</source>
        <translation>Automatisch synchronisieren</translation>
    </message>
    <message>
        <source>Automatically start ${APP_NAME} at login</source>
        <translation>${APP_NAME} beim Systemstart öffnen</translation>
    </message>
    <message>
        <source>[page # of #]</source>
        <translation>[Seite # von #]</translation>
    </message>
    <message>
        <source>.png</source>
        <translation>_de.png</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;${APP_NAME} was successfully installed&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;${APP_NAME} allows you to access all your files and passwords at any time.&amp;nbsp;You can decide for yourself which files are synchronized and which are not.&amp;nbsp;Synchronized files and folders are saved locally on your computer and any changes you make to them are automatically synchronized.&amp;nbsp;Synchronized folders are marked with an icon.&lt;/p&gt;&lt;br&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;${APP_NAME} wurde erfolgreich installiert&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;${APP_NAME} erlaubt es Ihnen,&amp;nbsp;jederzeit auf all Ihre Dateien und Passwörter zuzugreifen.&amp;nbsp;Sie können selbst bestimmen,&amp;nbsp;welche Dateien synchronisiert werden und welche nicht.&amp;nbsp;Synchronisierte Dateien und Ordner werden lokal auf Ihrem Computer gespeichert und jede Änderung,&amp;nbsp;die Sie daran vornehmen,&amp;nbsp;wird automatisch synchronisiert.&amp;nbsp;Synchronisierte Ordner werden durch ein Symbol gekennzeichnet.&lt;/p&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;${APP_NAME} briefly explained&lt;/b&gt;&lt;/p&gt;&lt;p&gt;In the &quot;Synchronized Folders&quot; tab,&amp;nbsp;you can add or remove synchronized folders using the plus or minus button.&amp;nbsp;If you no longer wish to synchronize a folder,&amp;nbsp;it must first be removed in the app using the minus button before deleting it on your computer.&amp;nbsp;Otherwise,&amp;nbsp;the data will also be deleted from your ${APP_NAME}.&lt;/p&gt;&lt;br&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;${APP_NAME} kurz erklärt&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Im Tab „Synchronisierte Ordner“ können Sie mit dem Plus- oder Minus-Button synchronisierte Ordner hinzufügen oder entfernen.&amp;nbsp;Falls Sie einen Ordner nicht mehr synchronisieren möchten,&amp;nbsp;entfernen Sie ihn zuerst in der App über den Minus-Button,&amp;nbsp;bevor Sie ihn auf Ihrem Computer löschen.&amp;nbsp;Andernfalls werden die Daten auch in Ihrem ${SERVICE_NAME} gelöscht.&lt;/p&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;p&gt;In the &quot;Activities&quot; tab you can see all changes that have been made in synchronized folders.&amp;nbsp;In the list,&amp;nbsp;you can directly access the files by double-clicking on them.&lt;/p&gt;&lt;br&gt;</source>
        <translation>&lt;br&gt;&lt;p&gt;Im Tab „Aktivitäten“ sehen Sie jede Änderung,&amp;nbsp;die in synchronisierten Ordnern vorgenommen wurde.&amp;nbsp;In der Liste gelangen Sie direkt via Doppelklick zu den Dateien.&lt;/p&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Configure synchronized folders&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;In the list below,&amp;nbsp;select which folders you want to synchronize and where they should be stored.&amp;nbsp;If you untick the checkbox,&amp;nbsp;the folder will not be synchronized.&amp;nbsp;This means that a local folder is not created and the content is not available on your computer.&amp;nbsp;You can change these settings at any time in the &quot;Synchronized folders&quot; tab.&lt;/p&gt;&lt;br&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Synchronisierte Ordner konfigurieren&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;Wählen Sie in der untenstehenden Liste aus,&amp;nbsp;welche Ordner Sie synchronisieren möchten und wo diese gespeichert werden sollen.&amp;nbsp;Wenn Sie das Häkchen im Kontrollkästchen entfernen,&amp;nbsp;wird dieser Ordner nicht synchronisiert.&amp;nbsp;Dies bedeutet,&amp;nbsp;dass kein lokaler Ordner erstellt wird und der Inhalt nicht auf Ihrem Computer verfügbar ist.&amp;nbsp;Sie können diese Einstellungen jederzeit im Tab „Synchronisierte Ordner“ ändern.&lt;/p&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Introduction to the Password Safe&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;In the &quot;Password Safe&quot;,&amp;nbsp;highly secure passwords can be created and managed for each of your online accounts.&amp;nbsp;If desired,&amp;nbsp;the password generator can generate individual and secure passwords taking into account your specifications,&amp;nbsp;such as whether numbers,&amp;nbsp;capital letters and special characters should be included.&lt;/p&gt;&lt;br&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Einführung in den Passwort-Safe&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;Im „Passwort-Safe“ erstellen und verwalten Sie hochsichere Passwörter für jedes Ihrer Online-Konten.&amp;nbsp;Auf Wunsch generiert der Passwortgenerator individuelle und sichere Passwörter und berücksichtigt dabei Ihre Vorgaben,&amp;nbsp;etwa ob Ziffern,&amp;nbsp;Großbuchstaben und Sonderzeichen enthalten sein sollen.&lt;/p&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Configuration complete&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;You have successfully completed the configuration.&amp;nbsp;Click on &quot;Finish&quot; to end the process.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Konfiguration abgeschlossen&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;Sie haben die Konfiguration erfolgreich abgeschlossen.&amp;nbsp;Klicken Sie auf „Abschließen“,&amp;nbsp;um den Prozess zu beenden.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Local encryption&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Local encryption protects the data on your computer from unauthorised access in the event of loss or theft.&amp;nbsp;This means that the data remains encrypted even if the hard disk is removed and connected to another device.&lt;/p&gt;&lt;p&gt;If you wish to activate local encryption,&amp;nbsp;more information and detailed instructions are available on our website.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;View FAQ&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;br&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Die lokale Verschlüsselung&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;Durch die lokale Verschlüsselung schützen Sie die Daten auf Ihrem Computer vor missbräuchlichen Zugriffen im Falle von Verlust oder Diebstahl.&amp;nbsp;Dadurch bleiben die Daten auch verschlüsselt,&amp;nbsp;wenn die Festplatte entfernt und an ein anderes Gerät angeschlossen wird. &lt;/p&gt;
&lt;p&gt;Wenn Sie die lokale Verschlüsselung aktivieren möchten,&amp;nbsp;finden Sie auf unserer Website weitere Informationen und eine detaillierte Anleitung. &lt;/p&gt;
&lt;p&gt;&lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%1;&quot;&gt;FAQ ansehen&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Login with %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;As a %2 user,&amp;nbsp;you can log in with your %3.&lt;/p&gt;&lt;p&gt;To activate %1,&amp;nbsp;go to &quot;Settings &gt; Login&quot; in the left menu bar.&amp;nbsp;Then tick the checkbox &quot;Use %1&quot;.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%4;&quot;&gt;See FAQ&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;br&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Login mit %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Als %2-Nutzer können Sie sich mit Ihrem %3 einloggen.&lt;/p&gt;&lt;p&gt;Um %1 zu aktivieren,&amp;nbsp;gehen Sie in der linken Menüleiste zu „Einstellungen &gt; Login“.&amp;nbsp;Setzen Sie  anschließend ein Häkchen im Kontrollkästchen „%1 verwenden“.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;${URL_HELP}&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:%4;&quot;&gt;FAQ ansehen&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>[local encryption]</source>
        <translation>[local encryption]</translation>
    </message>
    <message>
        <source>[biometric login]</source>
        <translation>[biometric login]</translation>
    </message>
    <message>
        <source>&lt;p/&gt;</source>
        <translation>&lt;p/&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;/p&gt;</translation>
    </message>
</context>
</TS>
