#pragma once
// The screens of the shell that replace one another at the bottom of the window's navigation:
// the login page and the dashboard. The shell's flows run in the kit's frame (runScreenFlow).

#include "kit/ScreenFlow.h"

namespace morvel {

class Data;
class Screen;

// The dashboard over the state (its screen after a sign-in, a registration or offline mode).
Screen* makeDashboard(Data& data);
// The login page on its sign-in view.
Screen* makeLoginPage(Data& data);

}  // namespace morvel
