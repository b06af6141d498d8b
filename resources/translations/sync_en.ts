<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>BriselLoginController</name>
    <message>
        <source>LABEL_2FA_MTAN_LOCKED_TEXT</source>
        <translation>SMS authentication is locked for your account.</translation>
    </message>
    <message>
        <source>LABEL_2FA_MTAN_UNSUPPORTED_TEXT</source>
        <translation>SMS authentication is not available for your account.</translation>
    </message>
    <message>
        <source>LABEL_2FA_PHOTOTAN_LOCKED_TEXT</source>
        <translation>photoTAN is locked for your account.</translation>
    </message>
    <message>
        <source>LABEL_2FA_PHOTOTAN_UNSUPPORTED_TEXT</source>
        <translation>photoTAN is not available for your account.</translation>
    </message>
    <message>
        <source>LABEL_2FA_ITAN_LOCKED_TEMP_TEXT</source>
        <translation>iTAN is locked for your account for now. Please try again later.</translation>
    </message>
    <message>
        <source>LABEL_2FA_ITAN_LOCKED_PERM_TEXT</source>
        <translation>iTAN is locked for your account for good.</translation>
    </message>
    <message>
        <source>LABEL_2FA_ITAN_UNSUPPORTED_TEXT</source>
        <translation>iTAN is not available for your account.</translation>
    </message>
</context>
<context>
    <name>GlobalActions</name>
    <message numerus="yes">
        <source>%n change(s) in your ${SERVICE_NAME}</source>
        <translation>
            <numerusform>%n change in your ${SERVICE_NAME}</numerusform>
            <numerusform>%n changes in your ${SERVICE_NAME}</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KeptFilesNotice</name>
    <message numerus="yes">
        <source>%n file(s) were kept because they are not in your online safe:</source>
        <translation>
            <numerusform>%n file was kept because it is not in your online safe:</numerusform>
            <numerusform>%n files were kept because they are not in your online safe:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>and %n more</numerusform>
            <numerusform>and %n more</numerusform>
        </translation>
    </message>
</context>
</TS>
