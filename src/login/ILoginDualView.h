#pragma once

// The two-column login frame; the login needs the states of its biometric button.
class ILoginDualView
{
public:
    enum BIOMETRIC_BUTTON_STATE {
        VISIBLE = 0,
        DISABLED = 1,
        INVISIBLE = 2,
    };
};
