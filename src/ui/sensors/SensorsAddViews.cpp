/*
 * Builds the widgets for the add-sensor modes of the sensors page: the category menu, the two
 * catalogue tables and the scanned-sensor view. Each view receives its actions as lambdas that
 * hold a QPointer to the page, so a callback that arrives after the page is gone returns without
 * touching it. Most actions only switch the page's view mode. The catalogue tables share the
 * options made by tableOptions, which write ticks straight into the page's proxy lists. Scanner
 * cards first record the chosen scan type in the data and in the page flags, and only then show
 * the scanned view.
 */
#include "SensorsAddViews.h"

#include "catalogue/AddSensorCategoryView.h"
#include "catalogue/CatalogueTableView.h"
#include "catalogue/HandleAddSensorResult.h"
#include "scan/ScanRules.h"
#include "scan/ScannedSensorsView.h"
#include "scan/SensorScan.h"

#include "state/Data.h"

#include <QPointer>

namespace morvel {

namespace {

// The braces fill AddSensorCategories by position, so these seven flags must stay in the order of
// its members.
AddSensorCategories categoriesOf(const SensorCategoryFlags& f) {
    return {f.hasStandard, f.hasCan, f.hasCan2, f.hasBle, f.hasFls, f.hasCanLog, f.hasTacho};
}

// A scanner card: the type's last scan becomes the one in use, and its page flag the one set.
void pickScan(SensorsScreen& page, const QString& type) {
    // Each flag is a comparison with `type`, so at most one of them ends up true, and all are
    // false for any other type; pickedScanType reads them back.
    pickScanType(page.data(), type);
    page.scanCan = type == scantype::can;
    page.scanCan2 = type == scantype::can2;
    page.scanBle = type == scantype::ble;
    page.scanCanLog = type == scantype::canLog;
    // The mode is switched last, after the data and the flags already hold the chosen type.
    page.setViewMode(SensorsViewMode::scannedSensors);
}

// Called before a catalogue table opens, so the table starts with no proxy ticked.
void untick(QList<ProxieSensor>& rows) {
    for (ProxieSensor& row : rows) row.isChecked = false;
}

// The options hold pointers into the page's own row list and scroll position, so the table reads
// and writes the page's state directly. The raw `list` pointer is only used after `self` has been
// checked, because the list lives inside the page.
CatalogueTableView::Options tableOptions(SensorsScreen& page, QList<ProxieSensor>& rows, int* scroll,
                                         CatalogueKind kind) {
    // Becomes null once the page is destroyed, which turns every later callback into a no-op.
    const QPointer<SensorsScreen> self = &page;
    CatalogueTableView::Options o{
        .height = page.viewHeight(), .width = page.viewWidth(), .scrollPosition = scroll, .proxies = &rows};
    QList<ProxieSensor>* list = &rows;
    o.actions.onSelectAll = [self, list](bool tick) {
        if (!self) return;
        for (ProxieSensor& row : *list) row.isChecked = tick;
        self->requestRefresh();
    };
    o.actions.onSelectChanged = [self, list](int row, bool tick) {
        // A row index outside the current list is ignored rather than written.
        if (!self || row < 0 || row >= list->size()) return;
        (*list)[row].isChecked = tick;
        self->requestRefresh();
    };
    // `kind` tells the add step whether the proxies come from the simple or the tacho catalogue;
    // after the add the page goes back to its main list.
    o.actions.onAddSelected = [self, list, kind] {
        if (!self) return;
        addSelectedCatalogueSensors(self, self->data(), *list, kind);
        self->setViewMode(SensorsViewMode::mainList);
    };
    // Back from either catalogue table returns to the category menu, not to the main list.
    o.actions.onBack = [self] {
        if (self) self->setViewMode(SensorsViewMode::addCategoryMenu);
    };
    return o;
}

}  // namespace

// pickScan sets at most one flag, so the order of these tests only matters when several flags were
// set by other code.
QString pickedScanType(const SensorsScreen& page) {
    if (page.scanCan) return scantype::can;
    if (page.scanBle) return scantype::ble;
    if (page.scanCanLog) return scantype::canLog;
    if (page.scanCan2) return scantype::can2;
    return {};
}

// Returns a new widget without a parent, and nullptr for any other mode.
QWidget* buildAddSensorView(SensorsScreen& page, SensorsViewMode mode) {
    const QPointer<SensorsScreen> self = &page;
    switch (mode) {
    case SensorsViewMode::addCategoryMenu: {
        AddSensorCategoryActions a;
        a.onSimple = [self] {
            if (!self) return;
            untick(self->simpleProxies);
            self->setViewMode(SensorsViewMode::simpleSensors);
        };
        a.onTacho = [self] {
            if (!self) return;
            untick(self->tachoProxies);
            self->setViewMode(SensorsViewMode::tachoSensors);
        };
        a.onCan = [self] {
            if (self) pickScan(*self, scantype::can);
        };
        a.onCan2 = [self] {
            if (self) pickScan(*self, scantype::can2);
        };
        a.onBle = [self] {
            if (self) pickScan(*self, scantype::ble);
        };
        a.onCanLog = [self] {
            if (self) pickScan(*self, scantype::canLog);
        };
        a.onConstructor = [self] {
            if (self) self->setViewMode(SensorsViewMode::constructorDut);
        };
        a.onBack = [self] {
            if (self) self->setViewMode(SensorsViewMode::mainList);
        };
        // The menu is built from the page's category flags, converted field by field in
        // categoriesOf.
        return new AddSensorCategoryView(categoriesOf(page.flags()), a, page.viewHeight(), page.viewWidth());
    }
    case SensorsViewMode::simpleSensors:
        return new SimpleSensorsTableView(
            page.data(), tableOptions(page, page.simpleProxies, &page.simpleScrollPosition, CatalogueKind::simple));
    case SensorsViewMode::tachoSensors:
        return new TachoSensorsTableView(
            page.data(), tableOptions(page, page.tachoProxies, &page.tachoScrollPosition, CatalogueKind::tacho));
    case SensorsViewMode::scannedSensors: {
        ScannedSensorsActions a;
        a.onScan = [self] {
            if (self) self->refreshScannedSensors();
        };
        a.onToolbarScan = [self] {
            if (!self) return;
            // scanSensors gets its own QPointer to the page as a widget; the completion callback
            // refreshes only if the page still exists.
            const QPointer<QWidget> page = self.data();
            scanSensors(page, &self->data(), pickedScanType(*self), true, [self] {
                if (self) self->requestRefresh();
            });
        };
        a.onAddSensor = [self] {
            if (!self) return;
            const QString type = self->data().scanState().scanType;
            // CAN and CAN2 scans start the raw editor with 16 zeros, every other type with 64; for
            // example, type can gives "0000000000000000". Leaving the editor returns to the
            // scanned view.
            const int digits = type == scantype::can || type == scantype::can2 ? 16 : 64;
            self->setToEditRawPage(QStringLiteral("0"), QString(digits, QLatin1Char('0')), type, [self] {
                if (self) self->setViewMode(SensorsViewMode::scannedSensors);
            });
        };
        a.onRawData = [self] {
            if (self) self->setViewMode(SensorsViewMode::rawSensors);
        };
        a.onBack = [self] {
            if (self) self->setViewMode(SensorsViewMode::addCategoryMenu);
        };
        a.onSearchChanged = [self] {
            if (self) self->requestRefresh();
        };
        // An added sensor is announced through the data's listeners rather than by refreshing this
        // page directly.
        a.onSensorAdded = [self] {
            if (self) self->data().notifyListeners();
        };
        return new ScannedSensorsView(page.data(), &page.scanSearchController, a);
    }
    default:
        // Modes other than the four handled above have no add view here.
        return nullptr;
    }
}

}  // namespace morvel
