<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>LoginCommandView</name>
    <message>
        <source>Login with TouchID</source>
        <translation>Login mit Anmeldeschlüssel</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>BIOMETRIC_LOGIN_NAME</source>
        <translation>Anmeldeschlüssel</translation>
    </message>
    <message>
        <source>BIOMETRIC_LOGIN_NAME_LONG</source>
        <translation>Schlüssel im Schlüsselbund</translation>
    </message>
    <message>
        <source>OS_NAME</source>
        <translation>Linux</translation>
    </message>
</context>
</TS>
