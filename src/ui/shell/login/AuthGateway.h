#pragma once
// The first screen of the application. It runs the start-up once (Data::prepareSystem), showing
// a progress indicator meanwhile, and then puts the dashboard in its place when the start-up
// signed an account in (from the token file or a remembered account), else the login page.
// Without a token file, it has the login card's shadow made on a worker meanwhile.
// Object names: "authGateway", its indicator "startupProgress".

#include "kit/Screen.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace morvel {

class Data;

class AuthGateway : public Screen {
    Q_OBJECT
public:
    explicit AuthGateway(Data& data, QWidget* parent = nullptr);

    // The start-up's result once it is there: a token, or "DENY" (also after a failure).
    const std::optional<QString>& startupResult() const { return result; }

signals:
    void startupFinished(const QString& result);

protected:
    void refresh() override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> prepareStartup();
    void leave();

    Data& data;
    std::optional<QString> result;
};

}  // namespace morvel
