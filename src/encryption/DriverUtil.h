#pragma once

class IFileSystemDriverManager;

class DriverUtil
{
public:
    // Waits, with the event loop running, until the manager's daemons are stable (about 30 s at most);
    // answers whether they became so.
    static bool waitForDrivers(IFileSystemDriverManager *manager);
};
