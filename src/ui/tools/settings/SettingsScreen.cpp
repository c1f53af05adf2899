#include "SettingsScreen.h"

#include "SettingWidget.h"

#include "state/Data.h"
#include "model/Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace morvel {

namespace {

constexpr char16_t kExpandMore = 0xe5cf, kExpandLess = 0xe5ce;
constexpr int kHeaderHeight = 56;
constexpr int kBlockRadius = 12;
// The most a turn spends on building rows ahead of the view.
constexpr int kFillBudgetMs = 5;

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

// The outlined block that holds the panels: the surface with a rounded outline, painted by itself,
// so that no style sheet stands above the rows.
class PanelBlock : public QFrame {
public:
    explicit PanelBlock(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = AppTheme::current().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(s.outline, 1));
        p.setBrush(s.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBlockRadius, kBlockRadius);
    }
};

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

SettingsGroupPanel::SettingsGroupPanel(std::int64_t number, RowBuilder build, QWidget* parent)
    : QWidget(parent), _number(number), _build(std::move(build)) {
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
    _filler = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _bodyLayout->addItem(_filler);
    _body->hide();
    column->addWidget(_body);
}

void SettingsGroupPanel::setExpanded(bool expanded) {
    if (expanded == _expanded) return;
    _expanded = expanded;
    static_cast<GroupHeader*>(_header)->setExpandedLook(expanded);
    _header->setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    // Rows built before come back as they were; the refresh that the toggle asks for brings them
    // up to date and builds the rows the view shows, before anything is painted.
    if (expanded) _opening = true;
    _body->setVisible(expanded);
    emit toggled(expanded);
}

QString SettingsGroupPanel::title() const { return _header->text(); }

QList<SettingWidget*> SettingsGroupPanel::rows() const { return _rows; }

SettingWidget* SettingsGroupPanel::row(const QString& id) const {
    for (SettingWidget* r : _rows)
        if (r->setting()->id == id) return r;
    return nullptr;
}

namespace {

// What a row that starts or comes back into view puts into the shared scheme entry: the device's
// value, else the setting's default.
void putDeviceValue(SettingModel& setting, const SettingsMap& device) {
    const auto found = device.find(setting.id);
    if (found != device.end())
        setting.value = json::toStd(found->second);
    else
        setting.value = setting.defValue;
}

int rowHeight(QWidget* row, int width) {
    const int h = row->heightForWidth(width);
    return h >= 0 ? h : row->sizeHint().height();
}

}  // namespace

int SettingsGroupPanel::estimatedRowHeight() const {
    if (_rows.isEmpty()) return kEstimatedRowHeight;
    const int width = _body->width();
    qint64 sum = 0;
    for (SettingWidget* r : _rows) sum += rowHeight(r, width);
    return static_cast<int>(sum / _rows.size());
}

void SettingsGroupPanel::showGroup(const QString& title, const QList<std::shared_ptr<SettingModel>>& settings,
                                   const SettingsMap& device, const SchemeTextMap& errors, const QString& language) {
    if (_header->text() != title) {
        _header->setText(title);
        _header->setAccessibleName(title);
    }
    _settings = settings;
    // A closed panel keeps its rows as they are; opening it refreshes them.
    if (!_expanded) return;
    const bool opening = std::exchange(_opening, false);

    // A row reads its language once: rows kept from before a change of language are dropped when
    // the panel is opened, and built again in the new one as the list needs them.
    QHash<const SettingModel*, SettingWidget*> built;
    for (SettingWidget* r : std::as_const(_rows))
        if (!opening || r->language() == language) built.insert(r->setting().get(), r);
    // The rows stand for the first settings, up to the last one that has a kept row.
    qsizetype last = -1;
    for (qsizetype i = 0; i < settings.size(); ++i)
        if (built.contains(settings[i].get())) last = i;
    QList<SettingWidget*> kept;
    for (qsizetype i = 0; i <= last; ++i) {
        const std::shared_ptr<SettingModel>& setting = settings[i];
        SettingWidget* existing = built.value(setting.get());
        if (!existing) {
            kept << _build(setting, _body);
            continue;
        }
        const auto found = device.find(setting->id);
        const QString deviceValue = found != device.end() ? found->second : QString();
        // A row that comes back into view puts the device's value into the shared scheme entry,
        // which other devices of the same version may have changed meanwhile.
        if (opening) putDeviceValue(*setting, device);
        existing->setErrors(errors);
        existing->showDeviceValue(deviceValue);
        kept << existing;
    }
    if (kept != _rows) placeRows(kept);
    updateFiller();
    if (opening) {
        // The row that had the focus when the panel was closed takes it back, unless the focus has
        // gone somewhere else than this panel's header meanwhile.
        QWidget* lastFocus = _body->focusWidget();
        QWidget* focus = QApplication::focusWidget();
        if (lastFocus && _body->isAncestorOf(lastFocus) && (!focus || focus == _header))
            lastFocus->setFocus(Qt::OtherFocusReason);
    }
}

int SettingsGroupPanel::fill(int top, int bottom, int width, const std::function<bool()>& timeUp) {
    if (!_expanded) return 0;
    int y = top;
    for (qsizetype i = 0; i < _rows.size(); ++i) y += (i > 0 ? 1 : 0) + rowHeight(_rows[i], width);
    QList<SettingWidget*> rows = _rows;
    while (rows.size() < _settings.size() && y < bottom && !timeUp()) {
        SettingWidget* r = _build(_settings[rows.size()], _body);
        y += (rows.isEmpty() ? 0 : 1) + rowHeight(r, width);
        rows << r;
    }
    if (rows.size() != _rows.size()) {
        placeRows(rows);
        updateFiller();
    }
    const qsizetype unbuilt = _settings.size() - _rows.size();
    if (unbuilt > 0) y += static_cast<int>(unbuilt) * (estimatedRowHeight() + 1) - (_rows.isEmpty() ? 1 : 0);
    return y - top;
}

bool SettingsGroupPanel::buildNext() {
    if (complete()) return false;
    placeRows(_rows + QList<SettingWidget*>{_build(_settings[_rows.size()], _body)});
    updateFiller();
    return true;
}

void SettingsGroupPanel::updateFiller() {
    const qsizetype unbuilt = std::max<qsizetype>(0, _settings.size() - _rows.size());
    const int height =
        unbuilt > 0 ? static_cast<int>(unbuilt) * (estimatedRowHeight() + 1) - (_rows.isEmpty() ? 1 : 0) : 0;
    if (_filler->sizeHint().height() == height) return;
    _filler->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _bodyLayout->invalidate();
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
    // Every item but the filler is the layout's own; the filler stays at the end.
    while (_bodyLayout->count() > 0) {
        QLayoutItem* item = _bodyLayout->takeAt(0);
        if (item != _filler) delete item;
    }
    // The lines are kept and reused: as many as there are rows, less one.
    const qsizetype lines = std::max<qsizetype>(0, rows.size() - 1);
    while (_lines.size() > lines) _lines.takeLast()->deleteLater();
    while (_lines.size() < lines) _lines << thinLine(_body);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) _bodyLayout->addWidget(_lines[i - 1]);
        _bodyLayout->addWidget(rows[i]);
    }
    _bodyLayout->addItem(_filler);
    // A screen reader reads the rows in the order of the body's children: a row built between
    // others (a setting that has just come to the device) is put into its place there too.
    QList<SettingWidget*> childOrder;
    for (QObject* child : _body->children())
        if (auto* r = qobject_cast<SettingWidget*>(child); r && rows.contains(r)) childOrder << r;
    if (childOrder != rows) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0) _lines[i - 1]->raise();
            rows[i]->raise();
        }
    }
    // Under a hidden body the rows are not shown one by one: they appear with the body, which
    // lays itself out once, at its real width, before its children become visible. Into a body on
    // screen, a new row is shown once it stands in its place.
    if (shown) {
        // Showing a widget lays out every layout above it at once; the body's layout is held off
        // meanwhile, so that the list is laid out once, in the turn's layout pass, and not once
        // for every row.
        _bodyLayout->setEnabled(false);
        for (QFrame* line : std::as_const(_lines)) line->show();
        for (SettingWidget* r : rows) r->show();
        _bodyLayout->setEnabled(true);
    }
    _rows = rows;
    _rowsChanged = true;
    if (shown) _body->setUpdatesEnabled(true);
}

// ---- the screen ----

SettingsScreen::SettingsScreen(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("settingsScreen"));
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
    _block = new PanelBlock(page);
    _block->setObjectName(QStringLiteral("settingsBlock"));
    _blockLayout = new QVBoxLayout(_block);
    // The panels stand inside the outline, a pixel clear of it.
    _blockLayout->setContentsMargins(2, 2, 2, 2);
    _blockLayout->setSpacing(0);
    pageColumn->addWidget(_block);
    pageColumn->addStretch();
    _scroll->setWidget(page);
    column->addWidget(_scroll, 1);

    // Nothing shows until the first refresh has looked for the scheme: the text without one is not
    // laid out for a screen that has one.
    _noScheme->hide();
    _banner->hide();
    _scroll->hide();
    // Rows come into view as the list scrolls, is laid out again or changes its size.
    QScrollBar* bar = _scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { scheduleFill(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { scheduleFill(); });
    _scroll->viewport()->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    updateScrollStep();
    watch(&data, &Data::changed);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) scheduleFill();
    return Screen::eventFilter(watched, event);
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

SettingWidget* SettingsScreen::buildRow(const std::shared_ptr<SettingModel>& setting, QWidget* parent) {
    // A row that starts puts the device's value into the shared scheme entry.
    if (const TrackerDataPtr device = _data.selectedTracker) putDeviceValue(*setting, device->settings);
    return new SettingWidget(
        setting, _errors, [this](SettingModel& s) { onSettingChanged(s); }, _language, parent);
}

void SettingsScreen::fillView(bool ahead) {
    if (!_scheme || _order.isEmpty()) return;
    QElapsedTimer clock;
    clock.start();
    const auto timeUp = [&] { return ahead && clock.elapsed() >= kFillBudgetMs; };
    // The view's size is that of the layout to come: a screen just shown, or a panel just opened,
    // is laid out now (what the turn's layout pass would do anyway).
    QList<QWidget*> above;
    for (QWidget* w = _scroll; w; w = w->parentWidget()) above.prepend(w);
    for (QWidget* w : std::as_const(above))
        if (QLayout* l = w->layout()) l->activate();
    // The list's coordinates are those of the page in the scroll area, the view a window on them;
    // the page, and the block on it, are as wide as the view.
    const int view = _scroll->viewport()->height();
    const int bottom = _scroll->verticalScrollBar()->value() + view * (ahead ? 2 : 1);
    const QMargins margins = _blockLayout->contentsMargins();
    const int width = _scroll->viewport()->width() - margins.left() - margins.right();
    int y = margins.top();
    bool more = false;  // rows above the bottom are left for a later turn
    for (qsizetype i = 0; i < _order.size() && y < bottom; ++i) {
        SettingsGroupPanel* p = _panels.at(_order[i]);
        y += (i > 0 ? 1 : 0) + kHeaderHeight;
        if (!p->expanded()) continue;
        const int height = p->fill(y, bottom, width, timeUp);
        if (!p->complete() && timeUp()) more = true;
        y += height;
    }
    bool changed = false;
    for (auto& [number, p] : _panels) changed = p->takeRowsChanged() || changed;
    if (changed) {
        orderFocus();
        updateScrollStep();
    }
    if (more) scheduleFill();
}

void SettingsScreen::scheduleFill() {
    if (_fillScheduled) return;
    _fillScheduled = true;
    // Queued behind the layout and the painting of what the view shows now.
    QTimer::singleShot(0, this, [this] {
        _fillScheduled = false;
        fillView(true);
    });
}

void SettingsScreen::orderFocus() {
    QWidget* previous = nullptr;
    for (std::int64_t n : std::as_const(_order)) {
        SettingsGroupPanel* p = _panels.at(n);
        if (previous) QWidget::setTabOrder(previous, p->header());
        previous = p->header();
        for (SettingWidget* r : p->rows()) {
            for (QWidget* stop : r->tabStops()) {
                QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
        }
    }
}

void SettingsScreen::focusMoved(QWidget* now) {
    if (!now || !_block->isAncestorOf(now)) return;
    // The row after the one with the focus (or the first row after a header) is built, so that
    // Tab goes on to it.
    for (std::int64_t n : std::as_const(_order)) {
        SettingsGroupPanel* p = _panels.at(n);
        if (!p->isAncestorOf(now)) continue;
        if (!p->expanded() || p->complete()) return;
        const QList<SettingWidget*> rows = p->rows();
        const bool onLast = now == p->header() ? rows.isEmpty() : !rows.isEmpty() && rows.last()->isAncestorOf(now);
        if (onLast && p->buildNext()) {
            p->takeRowsChanged();
            orderFocus();
        }
        return;
    }
}

void SettingsScreen::updateScrollStep() {
    // One step of the list is one of its rows (a header while no group is open): a notch of the
    // wheel moves it by as many rows as the desktop's wheel setting asks for lines.
    int step = kHeaderHeight + 1;
    for (std::int64_t n : std::as_const(_order)) {
        SettingsGroupPanel* p = _panels.at(n);
        if (p->expanded() && !p->rows().isEmpty()) {
            step = p->estimatedRowHeight() + 1;
            break;
        }
    }
    _scroll->verticalScrollBar()->setSingleStep(step);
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

    _language = _data.locale;
    const QList<SettingsGroup> groups = settingsGroups(*scheme, _language, _data.proMode, t.advancedLabel(),
                                                       [&t](std::int64_t n) { return t.groupTitle(n); });
    _errors = scheme->getErrors(_language);

    QList<std::int64_t> order;
    for (const SettingsGroup& group : groups) {
        order << group.number;
        auto it = _panels.find(group.number);
        if (it == _panels.end()) {
            auto* p = new SettingsGroupPanel(
                group.number,
                [this](const std::shared_ptr<SettingModel>& setting, QWidget* parent) {
                    return buildRow(setting, parent);
                },
                _block);
            connect(p, &SettingsGroupPanel::toggled, this, [this] { refreshNow(); });
            it = _panels.emplace(group.number, p).first;
        }
        it->second->showGroup(group.title, rowSettings(group, device->settings), device->settings, _errors, _language);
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
    if (order != _order) {
        _order = order;
        while (_blockLayout->count() > 0) delete _blockLayout->takeAt(0);
        for (QFrame* line : std::as_const(_separators)) line->deleteLater();
        _separators.clear();
        for (int i = 0; i < _order.size(); ++i) {
            if (i > 0) {
                QFrame* line = thinLine(_block);
                _separators << line;
                _blockLayout->addWidget(line);
                line->raise();
            }
            SettingsGroupPanel* p = _panels.at(_order[i]);
            _blockLayout->addWidget(p);
            // A panel listed again (the advanced one) is read out in its place too.
            p->raise();
            p->show();
        }
        for (auto& [number, p] : _panels) p->takeRowsChanged();
        orderFocus();
    }
    // The rows the view shows are built now, before anything is painted; the next view's worth
    // follows in the turns after.
    fillView(false);
    scheduleFill();
}

}  // namespace morvel
