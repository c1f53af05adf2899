// The page's part in adding sensors: the catalogue tables' rows and the bus scan.
#include "SensorsScreen.h"

#include "Data.h"

namespace morvel {

void SensorsScreen::updateCatalogueRows() {}

QCoro::Task<> SensorsScreen::refreshScannedSensors() { co_return; }

}  // namespace morvel
