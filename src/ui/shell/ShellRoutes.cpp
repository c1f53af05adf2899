/*
 * Each function returns a new screen over the state; the caller takes ownership.
 */
#include "ShellRoutes.h"

#include "kit/Screen.h"
#include "dashboard/Dashboard.h"
#include "login/LoginPage.h"

namespace morvel {

Screen* makeDashboard(Data& data) { return new Dashboard(data); }

Screen* makeLoginPage(Data& data) { return new LoginPage(data, AuthView::login); }

}  // namespace morvel
