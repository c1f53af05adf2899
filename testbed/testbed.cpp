// Test bed: the simulated world the tests and the demo run against.
