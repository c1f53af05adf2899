#pragma once
// Waiting for the screens to come to rest: a picture or a look taken while a fade, a slide or a
// view change still runs shows a frame between two states, and on a busy machine such a change
// ends later than its nominal length. These wait for the animations themselves to end.
//
// An animation counts while it runs and has an end: the ones that loop for ever (a spinner's turn,
// a busy bar) never end and are left to run, and so is one seen to end and start again by itself
// while it is waited for (a bounce told leg by leg).

#include <QStringList>

#include <chrono>

class QObject;

namespace morvel::testbed {

// The animations with an end that run now in the application (under any top-level widget or the
// application object), each named by the path of object names of its owner; empty when none runs.
QStringList runningAnimations();

// Delivers what is waiting in the event queue, then waits until no animation with an end runs,
// also none started by what was delivered meanwhile. False, with a warning that names what still
// runs, when that does not happen within the time-out.
bool waitForAnimations(std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace morvel::testbed
