<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
