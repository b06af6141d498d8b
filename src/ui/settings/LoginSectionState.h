#pragma once

// The four switches of the settings page's login section, as the login-section controller keeps them.
struct LoginSectionState
{
    bool rememberUsername = false;
    bool rememberUsernamePassword = false;
    bool autoLogin = false;
    bool biometricLogin = false;
};
