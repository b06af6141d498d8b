#pragma once

class QGuiApplication;

// The description of the running environment that opens every log of the desktop client.
void logEnvironment(QGuiApplication *application);
