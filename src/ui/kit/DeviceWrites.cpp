/*
 * Keeps the process-wide list of device writes under way. Each Mark adds an entry with a fresh id
 * when built and removes it when destroyed, emitting allEnded once the list is empty. The earliest
 * remaining entry gives the current name and device.
 */
#include "DeviceWrites.h"

#include "model/Log.h"

namespace morvel {

DeviceWrites& DeviceWrites::instance() {
    // Never deleted, so a Mark destroyed late at exit still finds the registry.
    static DeviceWrites* registry = new DeviceWrites;
    return *registry;
}

DeviceWrites::Mark::Mark(std::function<QString()> name, QString device) {
    DeviceWrites& registry = instance();
    id = registry.nextId++;
    registry.writes.append(Write{id, std::move(name), std::move(device)});
}

DeviceWrites::Mark::~Mark() {
    DeviceWrites& registry = instance();
    registry.writes.removeIf([this](const Write& write) { return write.id == id; });
    if (registry.writes.isEmpty()) emit registry.allEnded();
}

QString DeviceWrites::currentName() const {
    return writes.isEmpty() || !writes.first().name ? QString() : writes.first().name();
}

QString DeviceWrites::currentDevice() const { return writes.isEmpty() ? QString() : writes.first().device; }

}  // namespace morvel
