#include "SettingsScreen.h"

#include "SettingWidget.h"

#include "state/Data.h"
#include "model/Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace morvel {

namespace {

constexpr char16_t kExpandMore = 0xe5cf, kExpandLess = 0xe5ce;
constexpr int kHeaderHeight = 56;

// A line one pixel high in the outline variant colour, painted by itself: hundreds of them stand
// between the rows, and a style sheet of its own would make each one parse and polish.
class ThinLine : public QFrame {
public:
    explicit ThinLine(QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::NoFrame);
        setFixedHeight(1);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AppTheme::current().scheme.outlineVariant);
    }
};

QFrame* thinLine(QWidget* parent) { return new ThinLine(parent); }

QColor faint(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The header of a group panel: its title, semi-bold 18, and the expand icon at the right.
class GroupHeader : public QAbstractButton {
public:
    explicit GroupHeader(QWidget* parent) : QAbstractButton(parent) {
        setFixedHeight(kHeaderHeight);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    void setExpandedLook(bool expanded) {
        _expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(QPen(theme.focusRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8, 8);
        }
        QFont f = AppTheme::face(FontFace::medium, 18);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(theme.scheme.onSurface);
        const QRect textRect = rect().adjusted(16, 0, -56, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
        p.setFont(AppTheme::face(FontFace::icons, 24));
        p.setPen(theme.scheme.onSurfaceVariant);
        p.drawText(QRect(width() - 48, 0, 32, height()), Qt::AlignCenter,
                   QString(QChar(_expanded ? kExpandLess : kExpandMore)));
    }

private:
    bool _expanded = false;
};

}  // namespace

// ---- the running downloads ----

SchemeDownloads& SchemeDownloads::of(Data& data) {
    static const QString name = QStringLiteral("settingsSchemeDownloads");
    if (auto* found = data.findChild<SchemeDownloads*>(name, Qt::FindDirectChildrenOnly)) return *found;
    auto* created = new SchemeDownloads(&data);
    created->setObjectName(name);
    return *created;
}

bool SchemeDownloads::begin(const QString& key) {
    if (_running.contains(key)) return false;
    _running.insert(key);
    return true;
}

// ---- a group panel ----

SettingsGroupPanel::SettingsGroupPanel(std::int64_t number, QWidget* parent) : QWidget(parent), _number(number) {
    setObjectName(QStringLiteral("settingsGroup_%1").arg(number));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new GroupHeader(this);
    header->setObjectName(QStringLiteral("settingsGroupHeader_%1").arg(number));
    _header = header;
    connect(_header, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });
    column->addWidget(_header);
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("settingsGroupBody_%1").arg(number));
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    _bodyLayout->setSpacing(0);
    _body->hide();
    column->addWidget(_body);
}

void SettingsGroupPanel::setExpanded(bool expanded) {
    if (expanded == _expanded) return;
    _expanded = expanded;
    static_cast<GroupHeader*>(_header)->setExpandedLook(expanded);
    _header->setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    if (expanded) {
        // Rows built before come back as they were; a panel opened the first time shows its body
        // once its rows are built, by the refresh that the toggle asks for.
        _opening = true;
        if (_built) _body->show();
    } else {
        _body->hide();
    }
    emit toggled(expanded);
}

QString SettingsGroupPanel::title() const { return _header->text(); }

QList<SettingWidget*> SettingsGroupPanel::rows() const { return _rows; }

SettingWidget* SettingsGroupPanel::row(const QString& id) const {
    for (SettingWidget* r : _rows)
        if (r->setting()->id == id) return r;
    return nullptr;
}

void SettingsGroupPanel::showGroup(const QString& title, const QList<std::shared_ptr<SettingModel>>& settings,
                                   const SettingsMap& device, const SchemeTextMap& errors, const QString& language,
                                   const std::function<void(SettingModel&)>& changed) {
    if (_header->text() != title) {
        _header->setText(title);
        _header->setAccessibleName(title);
    }
    // A closed panel keeps its rows as they are; opening it refreshes them.
    if (!_expanded) return;
    const bool opening = std::exchange(_opening, false);

    QList<SettingWidget*> kept;
    for (const auto& setting : settings) {
        SettingWidget* existing = nullptr;
        for (SettingWidget* r : std::as_const(_rows))
            if (r->setting() == setting) existing = r;
        const auto found = device.find(setting->id);
        const QString deviceValue = found != device.end() ? found->second : QString();
        // A row reads its language once; one kept from before a change of language is built
        // again in the new one when its panel is opened.
        if (existing && opening && existing->language() != language) existing = nullptr;
        // A row that starts or comes back into view puts the device's value into the shared scheme
        // entry, which other devices of the same version may have changed meanwhile.
        if (!existing || opening) {
            if (found != device.end())
                setting->value = json::toStd(deviceValue);
            else
                setting->value = setting->defValue;
        }
        if (existing) {
            existing->setErrors(errors);
            existing->showDeviceValue(deviceValue);
            kept << existing;
            continue;
        }
        kept << new SettingWidget(setting, errors, changed, language, _body);
    }
    if (kept != _rows) placeRows(kept);
    _built = true;
    // Rows built or placed out of sight: the body is laid out and painted once.
    if (_body->isHidden()) _body->show();
    if (opening) {
        // The row that had the focus when the panel was closed takes it back, unless the focus has
        // gone somewhere else than this panel's header meanwhile.
        QWidget* last = _body->focusWidget();
        QWidget* focus = QApplication::focusWidget();
        if (last && _body->isAncestorOf(last) && (!focus || focus == _header)) last->setFocus(Qt::OtherFocusReason);
    }
}

void SettingsGroupPanel::placeRows(const QList<SettingWidget*>& rows) {
    // While the body is shown, nothing is painted until every row stands in its place.
    const bool shown = !_body->isHidden();
    if (shown) _body->setUpdatesEnabled(false);
    for (SettingWidget* r : std::as_const(_rows)) {
        if (rows.contains(r)) continue;
        r->hide();
        r->deleteLater();
    }
    while (_bodyLayout->count() > 0) delete _bodyLayout->takeAt(0);
    // The lines are kept and reused: as many as there are rows, less one.
    const qsizetype lines = std::max<qsizetype>(0, rows.size() - 1);
    while (_lines.size() > lines) _lines.takeLast()->deleteLater();
    while (_lines.size() < lines) _lines << thinLine(_body);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) _bodyLayout->addWidget(_lines[i - 1]);
        _bodyLayout->addWidget(rows[i]);
    }
    // Under a hidden body the rows are not shown one by one: they appear with the body, which
    // lays itself out once, at its real width, before its children become visible. Into a body on
    // screen, a new row is shown once it stands in its place.
    if (shown) {
        for (QFrame* line : std::as_const(_lines)) line->show();
        for (SettingWidget* r : rows) r->show();
    }
    _rows = rows;
    if (shown) _body->setUpdatesEnabled(true);
}

// ---- the screen ----

SettingsScreen::SettingsScreen(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("settingsScreen"));
    const ColorScheme& s = theme().scheme;
    const QColor error = AppStatusColors::of(&theme()).error;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    _noScheme = new QLabel(this);
    _noScheme->setObjectName(QStringLiteral("settingsNoScheme"));
    _noScheme->setTextFormat(Qt::PlainText);
    _noScheme->setAlignment(Qt::AlignCenter);
    _noScheme->setWordWrap(true);
    _noScheme->setFont(theme().font(TextStyle::titleLarge));
    column->addWidget(_noScheme, 1);

    _banner = new QFrame(this);
    _banner->setObjectName(QStringLiteral("settingsBanner"));
    _banner->setStyleSheet(
        QStringLiteral("#settingsBanner { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       "#settingsBanner QLabel { background: transparent; border: none; }")
            .arg(faint(error, 28).name(QColor::HexArgb), error.name()));
    auto* bannerColumn = new QVBoxLayout(_banner);
    bannerColumn->setContentsMargins(16, 12, 16, 12);
    bannerColumn->setSpacing(6);
    _bannerTitle = new QLabel(_banner);
    _bannerTitle->setObjectName(QStringLiteral("settingsBannerTitle"));
    _bannerTitle->setTextFormat(Qt::PlainText);
    QFont bold = theme().font(TextStyle::bodyLarge);
    bold.setBold(true);
    _bannerTitle->setFont(bold);
    _bannerText = new QLabel(_banner);
    _bannerText->setObjectName(QStringLiteral("settingsBannerText"));
    _bannerText->setTextFormat(Qt::PlainText);
    _bannerText->setWordWrap(true);
    _bannerText->setFont(theme().font(TextStyle::bodyMedium));
    bannerColumn->addWidget(_bannerTitle);
    bannerColumn->addWidget(_bannerText);
    column->addWidget(_banner);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settingsList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsListPage"));
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    _block = new QFrame(page);
    _block->setObjectName(QStringLiteral("settingsBlock"));
    _block->setStyleSheet(
        QStringLiteral("#settingsBlock { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(s.surface.name(), s.outline.name()));
    _blockLayout = new QVBoxLayout(_block);
    _blockLayout->setContentsMargins(1, 1, 1, 1);
    _blockLayout->setSpacing(0);
    pageColumn->addWidget(_block);
    pageColumn->addStretch();
    _scroll->setWidget(page);
    column->addWidget(_scroll, 1);

    _banner->hide();
    _scroll->hide();
    watch(&data, &Data::changed);
}

QList<std::int64_t> SettingsScreen::listedGroups() const { return _order; }

SettingsGroupPanel* SettingsScreen::panel(std::int64_t group) const {
    const auto it = _panels.find(group);
    return it != _panels.end() && _order.contains(group) ? it->second : nullptr;
}

void SettingsScreen::setExpanded(std::int64_t group, bool expanded) {
    if (SettingsGroupPanel* p = panel(group)) p->setExpanded(expanded);
}

SettingWidget* SettingsScreen::row(const QString& id) const {
    for (std::int64_t n : _order) {
        SettingsGroupPanel* p = _panels.at(n);
        if (!p->expanded()) continue;
        if (SettingWidget* r = p->row(id)) return r;
    }
    return nullptr;
}

void SettingsScreen::onSettingChanged(SettingModel& setting) {
    _data.changeSetting(setting.id, valueText(setting.value));
}

void SettingsScreen::dropPanels() {
    for (auto& [number, p] : _panels) p->deleteLater();
    _panels.clear();
    _order.clear();
    for (QFrame* line : std::as_const(_separators)) line->deleteLater();
    _separators.clear();
    while (_blockLayout->count() > 0) delete _blockLayout->takeAt(0);
}

void SettingsScreen::startDownload(const QString& version) {
    const std::optional<SchemeVersions> versions = schemeDownloadVersions(version);
    if (!versions) return;
    const QString key = versions->hardware.toLower() + QStringLiteral(" / ") + versions->software.toLower();
    SchemeDownloads& downloads = SchemeDownloads::of(_data);
    if (!downloads.begin(key)) return;
    (void)download(this, &_data, &downloads, key, version, *versions);
}

QCoro::Task<> SettingsScreen::download(QPointer<SettingsScreen> screen, QPointer<Data> data,
                                       QPointer<SchemeDownloads> downloads, QString key, QString version,
                                       SchemeVersions versions) {
    try {
        co_await data->getSettingsForDevice(versions.hardware, versions.software);
    } catch (const std::exception& e) {
        log(QStringLiteral("[SettingsScreen] ERROR: scheme download: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(QStringLiteral("[SettingsScreen] ERROR: scheme download failed"));
    }
    if (downloads) downloads->end(key);
    // The download does not notify: the screen that waits for the scheme shows it now. A download
    // that found nothing leaves the screen as it is, so that it is not asked for again at once.
    if (screen && data && data->getSettingsModel(version)) screen->requestRefresh();
}

QCoro::Task<> SettingsScreen::awaitSchemes(QPointer<SettingsScreen> screen, QPointer<Data> data) {
    if (data) co_await data->schemesReady();
    if (!screen) co_return;
    screen->_awaitingSchemes = false;
    screen->requestRefresh();
}

void SettingsScreen::refresh() {
    const AppLocalizations& t = l10n();
    const TrackerDataPtr device = _data.selectedTracker;
    std::shared_ptr<FinalSettings> scheme = device ? _data.getSettingsModel(device->version) : nullptr;
    if (device && !scheme) {
        // While start-up's schemes load, the device's scheme is looked for in them first; only a
        // scheme missing from the whole set is downloaded.
        if (_data.schemesLoading()) {
            if (!_awaitingSchemes) {
                _awaitingSchemes = true;
                (void)awaitSchemes(this, &_data);
            }
        } else {
            startDownload(device->version);
            scheme = _data.getSettingsModel(device->version);
        }
    }
    _noScheme->setText(t.noSettingsForDevice());
    _noScheme->setVisible(!scheme && !_awaitingSchemes);
    _scroll->setVisible(scheme != nullptr);
    if (!scheme) {
        _banner->hide();
        dropPanels();
        _scheme.reset();
        return;
    }
    if (scheme != _scheme) {
        dropPanels();
        _scheme = scheme;
    }

    _bannerTitle->setText(t.exactVersionNotFound());
    _bannerText->setText(t.exactVersionNotFoundWarning());
    _banner->setVisible(!isExactScheme(device->version, scheme->name));

    const QString language = _data.locale;
    const QList<SettingsGroup> groups = settingsGroups(*scheme, language, _data.proMode, t.advancedLabel(),
                                                       [&t](std::int64_t n) { return t.groupTitle(n); });
    const SchemeTextMap errors = scheme->getErrors(language);
    const auto changed = [this](SettingModel& setting) { onSettingChanged(setting); };

    QList<std::int64_t> order;
    for (const SettingsGroup& group : groups) {
        order << group.number;
        auto it = _panels.find(group.number);
        if (it == _panels.end()) {
            auto* p = new SettingsGroupPanel(group.number, _block);
            connect(p, &SettingsGroupPanel::toggled, this, [this] { refreshNow(); });
            it = _panels.emplace(group.number, p).first;
        }
        it->second->showGroup(group.title, rowSettings(group, device->settings), device->settings, errors, language,
                              changed);
    }
    // Panels of groups no longer listed (the advanced one when PRO mode goes off) are dropped.
    for (auto it = _panels.begin(); it != _panels.end();) {
        if (order.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->deleteLater();
        it = _panels.erase(it);
    }
    if (order == _order) return;
    _order = order;
    while (_blockLayout->count() > 0) delete _blockLayout->takeAt(0);
    for (QFrame* line : std::as_const(_separators)) line->deleteLater();
    _separators.clear();
    for (int i = 0; i < _order.size(); ++i) {
        if (i > 0) {
            QFrame* line = thinLine(_block);
            _separators << line;
            _blockLayout->addWidget(line);
        }
        SettingsGroupPanel* p = _panels.at(_order[i]);
        _blockLayout->addWidget(p);
        p->show();
    }
}

}  // namespace morvel
