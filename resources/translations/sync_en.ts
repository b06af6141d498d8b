<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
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
</TS>
