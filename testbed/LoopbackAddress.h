#pragma once
// Loopback addresses of a test process's own.
//
// The device server answers on four fixed ports, so its fake needs an address on which all four
// are free, and two test processes running at the same time (two test files under ctest -j, or two
// checkouts running their suites side by side) must never share one. Each process draws addresses
// at random from 127.1.0.1 - 127.254.255.254 (its generator seeded with its pid, the time and the
// system's entropy), keeps one only when the four ports can be bound on it, and never hands out the
// same address twice.

#include <QHostAddress>
#include <QString>

#include <functional>

namespace morvel::testbed {

// An address whose four device server ports are free at this moment (each was bound and let go):
// for a fake device server to listen on. Each call gives another address. Null when none was found
// in a few hundred tries.
QHostAddress freeLoopbackAddress();

// An address where nothing listens, for a test that needs its connection refused: found as
// freeLoopbackAddress() is, so none of this process's fakes comes to listen on it later, and no
// other process has its ports.
QHostAddress nowhereAddress();
// "http://<a nowhere address>:8390": a server's base URL where every connection is refused.
QString nowhereUrl();

// Whether each of the four device server ports can be bound on the address now.
bool devicePortsFree(const QHostAddress& address);

// How freeLoopbackAddress() chooses, with the candidates given: the first of up to `tries`
// candidates whose four ports are free and that was not handed out before in this process; null
// when none is. The address given is counted as handed out.
QHostAddress pickFreeLoopbackAddress(const std::function<QHostAddress()>& candidate, int tries);

}  // namespace morvel::testbed
