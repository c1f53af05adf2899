#include "AuthGateway.h"

#include "kit/AppTheme.h"
#include "Data.h"
#include "LoginRules.h"
#include "Log.h"
#include "kit/Navigator.h"
#include "ShellRoutes.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <exception>

namespace morvel {

namespace {

constexpr int kIndicatorSide = 55, kIndicatorStroke = 5;

// A circular progress indicator that turns until it is deleted.
class CircularProgress : public QWidget {
public:
    explicit CircularProgress(QWidget* parent = nullptr) : QWidget(parent), turn(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("startupProgress"));
        setFixedSize(kIndicatorSide, kIndicatorSide);
        turn->setStartValue(0.0);
        turn->setEndValue(360.0);
        turn->setDuration(1400);
        turn->setLoopCount(-1);
        connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle = v.toDouble();
            update();
        });
        turn->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::current().scheme.primary, kIndicatorStroke, Qt::SolidLine, Qt::FlatCap));
        const double inset = kIndicatorStroke / 2.0;
        const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const double phase = std::fmod(angle * 2, 360.0) / 360.0;
        const double span = 40 + 220 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
        p.drawArc(r, int(-angle * 2 * 16), int(span * 16));
    }

private:
    QVariantAnimation* turn;
    double angle = 0;
};

}  // namespace

AuthGateway::AuthGateway(Data& data, QWidget* parent) : Screen(parent), data(data) {
    setObjectName(QStringLiteral("authGateway"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new CircularProgress, 0, Qt::AlignCenter);
    prepareStartup();
}

QCoro::Task<> AuthGateway::prepareStartup() {
    QPointer<AuthGateway> self(this);
    QString outcome = QStringLiteral("DENY");
    try {
        outcome = co_await data.prepareSystem();
    } catch (...) {
        log(QStringLiteral("[prepareSystem] ERROR: ") + exceptionText(std::current_exception()));
        outcome = QStringLiteral("DENY");
    }
    if (!self) co_return;
    result = outcome;
    emit startupFinished(outcome);
    // The next screen takes this one's place on the next turn of the event loop, once this one
    // is surely held by the navigator.
    QTimer::singleShot(0, this, [this] { leave(); });
}

void AuthGateway::leave() {
    Navigator* nav = navigator();
    if (!result || !Navigator::isStillShown(this) || !nav) return;
    nav->replace(login::isSignInToken(*result) ? makeDashboard(data) : makeLoginPage(data));
}

}  // namespace morvel
