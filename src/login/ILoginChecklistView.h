#pragma once

// The checklist of the login screen; the login names its steps and their states.
class ILoginChecklistView
{
public:
    enum CHECK_STEP {
        INITIALISATION = 0,
        CONNECTION = 1,
        CREDENTIALS = 2,
        TANDREL = 3,
        FINISH = 4,
    };
    enum CHECK_STATUS {
        NONE = 0,
        STARTED = 1,
        DONE = 2,
        FAILED = 3,
    };
};
